#pragma once

// The application's client object: the client library's object plus one
// method per kind of asynchronous call. Each method packs its arguments into a
// functionoid and runs it on a worker thread of its own, which copies this
// object; the methods return the started worker. Main thread only.

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>

#include "APIFunctionoid.h"
#include "PVAPIThread.h"
#include "libparcelviaapi.h"

class CPVFileTransfer;
class PVRateCell;
class PVWorkerHost;
class wxConfigBase;

class CPVAPI : public libpvapi::ServiceAPI {
public:
    // The user agent every request carries.
    static const char* const kUserAgent;

    // `host` is the application object that the workers report to.
    CPVAPI(const wxString& endpoint, PVWorkerHost& host);

    libpvapi::ServiceAPI& GetClient() { return *this; }
    wxString GetVersionText() const;
    // Installs the proxy of the configuration's proxy keys; later calls use it.
    void ApplyProxySettings();

    CPVAPIThread* RunFunctionoid(std::unique_ptr<CAPIFunctionoid> funct);
    // Runs a parked functionoid again on a new worker.
    CPVAPIThread* RunQueuedFunctionoid(std::unique_ptr<CAPIFunctionoid> funct);
    // How workers are put on system threads (tests replace the steps).
    void SetStartSteps(const CPVAPIThread::StartSteps& steps) { m_startsteps = steps; }

    CPVAPIThread* RequestURL(const wxString& request);
    CPVAPIThread* Login(const wxString& user, const wxString& password);
    CPVAPIThread* ForeignLogin(const wxString& info);
    CPVAPIThread* CheckSession(const std::string& session);
    CPVAPIThread* Logout(const std::string& session);
    CPVAPIThread* GetProviders();
    CPVAPIThread* UploadGetInfo(CPVFileTransfer* target, const std::string& session);
    CPVAPIThread* DownloadGetInfo(CPVFileTransfer* target, const std::string& session, const wxString& fileid,
                                  const wxString& password);
    CPVAPIThread* FilesGetInfo(const std::string& session, const wxString& fileid);
    CPVAPIThread* FilesDelete(const std::string& session, const wxString& fileids);
    // A listing for a browser carries the browser and its population number.
    CPVAPIThread* FoldersGetContents(const std::string& session, const wxString& folderid,
                                     CPVFileTransfer* target, wxWindow* owner, int population = 0);
    CPVAPIThread* FoldersGetInfo(const std::string& session, const wxString& folderid,
                                 CPVFileTransfer* target);
    CPVAPIThread* FoldersDelete(const std::string& session, const wxString& folderids);
    CPVAPIThread* FilesMoveToFolder(const std::string& session, const wxString& fileids,
                                    const wxString& folderid);
    CPVAPIThread* FilesSetInfo(const std::string& session, const wxString& fileid, const wxString& name,
                               const wxString& description, const wxString& password,
                               const wxString& folderid, int64_t timelimit, int downloadlimit,
                               int limitaction, const wxString& limitactionfolder);
    CPVAPIThread* FilesSendMail(const std::string& session, const wxString& fileid, const wxString& emails,
                                const wxString& message);
    CPVAPIThread* FoldersCreate(const std::string& session, const wxString& name, bool shared,
                                const wxString& parentid, const wxString& password, CPVFileTransfer* target,
                                wxWindow* owner);
    CPVAPIThread* FoldersSetInfo(const std::string& session, const wxString& folderid, const wxString& name,
                                 bool shared, const wxString& parentid, bool businessshared,
                                 const wxString& password, wxWindow* owner);
    CPVAPIThread* FoldersMove(const std::string& session, const wxString& folderids,
                              const wxString& parentid);
    CPVAPIThread* FoldersSendMail(const std::string& session, const wxString& folderid,
                                  const wxString& emails, const wxString& message);
    CPVAPIThread* FoldersGetShared(const std::string& session, const wxString& folderid,
                                   CPVFileTransfer* target, wxWindow* owner = nullptr, int population = 0);
    CPVAPIThread* AddressBookList(const std::string& session);
    CPVAPIThread* AddressBookAdd(const std::string& session, const wxString& email, const wxString& name,
                                 const wxString& description, int type);
    CPVAPIThread* AddressBookUpdate(const std::string& session, const wxString& email, const wxString& name,
                                    const wxString& description, int type);
    CPVAPIThread* AddressBookDelete(const std::string& session, const wxString& emails);
    CPVAPIThread* UploadFile(const std::string& session, const wxString& url, const wxString& filename,
                             const wxString& folder, const wxString& description, const wxString& password,
                             const wxString& folderid, const wxString& email, bool notifyuploader,
                             bool chunked, int64_t offset, int64_t length, CPVFileTransfer* target,
                             std::shared_ptr<PVRateCell> rate = nullptr, bool askCountFirst = false);
    // `range` is the part's bytes (see CDownloadFunctionoid); `rate` the
    // speed limit the worker pays its bytes to, if any.
    CPVAPIThread* DownloadFile(const std::string& session, const wxString& destination, const wxString& url,
                               bool append, libpvapi::ByteRange range, CPVFileTransfer* target,
                               std::shared_ptr<PVRateCell> rate = nullptr);

private:
    PVWorkerHost& m_host;
    CPVAPIThread::StartSteps m_startsteps;
};
