#pragma once

// The command object of one asynchronous service call: its call id, the
// transfer and window it belongs to, its arguments, and the reply records that
// the call fills. A functionoid is made on the main thread, run once on a
// worker with the worker's own client object, and read back on the main
// thread while the worker waits for the acknowledgement.

#include <wx/defs.h>

#include <cstdint>
#include <memory>
#include <string>

#include "libparcelviaapi.h"

class CPVFileTransfer;
class PVRateCell;
class WXDLLIMPEXP_FWD_CORE wxWindow;

// The call ids the main thread dispatches results on.
enum APIFunctID : int {
    funct_url = 0,
    funct_login = 1,
    funct_checksession = 2,
    funct_logout = 3,
    funct_uploadgetinfo = 4,
    funct_downloadgetinfo = 5,
    funct_filegetinfo = 6,
    funct_filedelete = 7,
    funct_getfoldercontents = 8,
    funct_foldergetinfo = 9,
    funct_folderdelete = 10,
    funct_filemovetofolder = 11,
    funct_filesetinfo = 12,
    funct_filesendmail = 13,
    funct_foldercreate = 14,
    funct_foldersetinfo = 15,
    funct_upload = 16,
    funct_download = 17,
    funct_addressbooklist = 18,
    funct_addressbookadd = 19,
    funct_addressbookupdate = 20,
    funct_addressbookdelete = 21,
    funct_foldersendmail = 22,
    funct_getsharedfoldercontents = 23,
    funct_foldermove = 24,
    funct_foreignlogin = 25,
    funct_getproviders = 26,
};

// What the delete and move calls report per item.
struct PVItemResults {
    libpvapi::FileInfoList files;
    libpvapi::FolderInfoList folders;
    libpvapi::ErrorInfoList errors;
};

class CAPIFunctionoid {
public:
    explicit CAPIFunctionoid(std::string session = std::string());
    CAPIFunctionoid(const CAPIFunctionoid&) = delete;
    CAPIFunctionoid& operator=(const CAPIFunctionoid&) = delete;
    // Frees the reply records and closes a file the call holds.
    virtual ~CAPIFunctionoid();

    // Performs the request on the given client object. Never throws by itself;
    // only the transfer calls let the transport's proxy errors through.
    virtual libpvapi::ResultInfo operator()(libpvapi::ServiceAPI& api) = 0;
    // True for every call but the upload.
    virtual bool IsDownload() const { return true; }
    virtual CPVFileTransfer* GetTarget() const { return m_target; }
    // The reply records, each non-null only for the call ids that fill it.
    virtual const libpvapi::AuthInfo* GetAuthInfo() const { return nullptr; }
    virtual const libpvapi::ProvidersInfo* GetProvidersInfo() const { return nullptr; }
    virtual const libpvapi::SessionInfo* GetSessionInfo() const { return nullptr; }
    virtual const libpvapi::UploadInfo* GetUploadInfo() const { return nullptr; }
    virtual const libpvapi::AddressBookInfo* GetAddressBook() const { return nullptr; }
    virtual const libpvapi::ContactInfo* GetContactInfo() const { return nullptr; }
    virtual const libpvapi::DownloadInfo* GetDownloadInfo() const { return nullptr; }
    virtual const libpvapi::FileInfo* GetFileInfo() const { return nullptr; }
    virtual const libpvapi::FolderInfo* GetFolderInfo() const { return nullptr; }
    virtual const libpvapi::FolderContents* GetFolderContents() const { return nullptr; }
    virtual const libpvapi::SharedFolderInfo* GetSharedFolder() const { return nullptr; }
    virtual const PVItemResults* GetItemResults() const { return nullptr; }
    // An upload: the most bytes the service said it holds at the address
    // during the call; -1 when it said none (and for every other call).
    virtual int64_t GetServiceCount() const { return -1; }
    virtual int GetFunct() const = 0;
    // Flushes and closes a local file the call still holds. The worker calls
    // it after the call, whatever way it ended, so that no buffered bytes can
    // reach the file later, after someone else has reopened it.
    virtual void ReleaseFile() {}
    // Hands what the call buffered of its local file to the system, so that a
    // kill of the program loses no byte that a progress report has counted.
    virtual void FlushFile() {}

    void SetTarget(CPVFileTransfer* target) { m_target = target; }
    // The speed limit that an upload or download pays its bytes to; the
    // worker keeps it, so that it never reads the transfer itself.
    void SetRateCell(std::shared_ptr<PVRateCell> rate) { m_rate = std::move(rate); }
    const std::shared_ptr<PVRateCell>& GetRateCell() const { return m_rate; }
    void SetOwner(wxWindow* owner) { m_owner = owner; }
    wxWindow* GetOwner() const { return m_owner; }
    // The owner's listing this call was made for (0: none).
    void SetPopulation(int population) { m_population = population; }
    int GetPopulation() const { return m_population; }
    // Only for a parked call before it runs again.
    void SetSession(const std::string& session) { m_session = session; }
    const std::string& GetSession() const { return m_session; }

protected:
    // The result of a call id that the class does not serve (raises an assertion).
    static libpvapi::ResultInfo WrongCallIdResult(const char* family);

    std::string m_session;
    CPVFileTransfer* m_target = nullptr;
    wxWindow* m_owner = nullptr;
    int m_population = 0;
    std::shared_ptr<PVRateCell> m_rate;
};
