#pragma once

// What a transfer asks of the service: the client object and session key,
// the information, folder and mail requests, and the part workers that move
// the bytes. By default each runs through GetAPI() with the session key.

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>

#include "PVTransferPart.h"

class CPVAPI;
class CPVFileTransfer;
class PVRateCell;

// What a download part asks of the service-call layer.
struct PVDownloadPartRequest {
    wxString partPath;  // the local part file
    wxString url;       // the direct download address
    bool append = false;
    uint64_t first = 0;  // first byte of the range asked for
    uint64_t last = 0;   // last byte of it, inclusive
    // The whole file's size as the service announced it: a reply for another
    // size is refused. 0: not announced, nothing is checked.
    uint64_t fileSize = 0;
    // The whole file in one request without a range (first and last unused):
    // a file whose size was not announced.
    bool whole = false;
};

// What an upload asks of the service-call layer.
struct PVUploadPartRequest {
    wxString url;
    wxString path;
    wxString description;
    wxString password;
    wxString folderId;
    wxString recipients;
    bool notify = false;
    bool chunked = true;
    uint64_t offset = 0;
    // The address was used before (a resume point, a paused upload): the
    // service's count there decides where the upload goes on, even at 0.
    bool askCountFirst = false;
};

class PVTransferService {
public:
    virtual ~PVTransferService() = default;

    // The client object (null while there is none) and the session key.
    virtual CPVAPI* GetAPI() = 0;
    virtual std::string GetSession() = 0;

    // Service requests of a transfer; a false answer means no request was
    // made.
    virtual bool AskDownloadInfo(CPVFileTransfer& transfer, const wxString& id, const wxString& password);
    virtual bool AskFolderInfo(CPVFileTransfer& transfer, const wxString& id, bool shared);
    virtual bool AskFolderContents(CPVFileTransfer& transfer, const wxString& id, bool shared);
    virtual bool AskUploadInfo(CPVFileTransfer& transfer);
    // Uploads waiting for their upload address, by full local path.
    virtual void AddQueuedUpload(const wxString& path) = 0;
    // folders.create of an upload folder's remote folder inside `parentId`.
    virtual bool AskCreateFolder(CPVFileTransfer& transfer, const wxString& name, bool shared,
                                 const wxString& parentId);
    // folders.sendmail: the service mails the folder's link to `emails`.
    virtual bool SendFolderMail(const wxString& folderId, const wxString& emails, const wxString& message);

    // Start one worker; a text thrown (wxString) when it cannot be made.
    virtual PVPartWorker StartDownloadPart(CPVFileTransfer& transfer, const PVDownloadPartRequest& request,
                                           std::shared_ptr<PVRateCell> rate);
    virtual PVPartWorker StartUploadPart(CPVFileTransfer& transfer, const PVUploadPartRequest& request,
                                         std::shared_ptr<PVRateCell> rate);
};
