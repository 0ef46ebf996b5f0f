/*
 * Forwards a transfer's requests to the client object that GetAPI() returns, with the key from
 * GetSession(). Both are fetched anew on every call and nothing is kept between calls. The
 * information, folder and mail requests answer false when there is no client or the client's call
 * returns null. The part starters throw a wxString when there is no client, and otherwise wrap the
 * thread they get in a PVPartWorker.
 */
#include "PVTransferService.h"

#include <utility>

#include "PVAPI.h"
#include "PVMiscFunctions.h"

namespace {

// A null thread is not dereferenced: it yields a default-constructed worker, with neither id nor
// control set here.
PVPartWorker WorkerOf(CPVAPIThread* thread) {
    PVPartWorker worker;
    if (thread != nullptr) {
        worker.id = thread;
        worker.control = thread->GetControl();
    }
    return worker;
}

}  // namespace

bool PVTransferService::AskDownloadInfo(CPVFileTransfer& transfer, const wxString& id,
                                        const wxString& password) {
    CPVAPI* api = GetAPI();
    // The null test comes first, so without a client neither the request nor GetSession() runs.
    // True only tells that the call returned something; its result is not examined here.
    return api != nullptr && api->DownloadGetInfo(&transfer, GetSession(), id, password) != nullptr;
}

bool PVTransferService::AskFolderInfo(CPVFileTransfer& transfer, const wxString& id, bool shared) {
    CPVAPI* api = GetAPI();
    if (api == nullptr) {
        return false;
    }
    return (shared ? api->FoldersGetShared(GetSession(), id, &transfer)
                   : api->FoldersGetInfo(GetSession(), id, &transfer)) != nullptr;
}

bool PVTransferService::AskFolderContents(CPVFileTransfer& transfer, const wxString& id, bool shared) {
    CPVAPI* api = GetAPI();
    if (api == nullptr) {
        return false;
    }
    // A shared folder takes the same call as in AskFolderInfo; only the unshared case has a
    // separate contents request.
    return (shared ? api->FoldersGetShared(GetSession(), id, &transfer)
                   : api->FoldersGetContents(GetSession(), id, &transfer, nullptr)) != nullptr;
}

bool PVTransferService::AskUploadInfo(CPVFileTransfer& transfer) {
    CPVAPI* api = GetAPI();
    return api != nullptr && api->UploadGetInfo(&transfer, GetSession()) != nullptr;
}

bool PVTransferService::AskCreateFolder(CPVFileTransfer& transfer, const wxString& name, bool shared,
                                        const wxString& parentId) {
    CPVAPI* api = GetAPI();
    return api != nullptr && api->FoldersCreate(GetSession(), name, shared, parentId, wxString(), &transfer,
                                                nullptr) != nullptr;
}

bool PVTransferService::SendFolderMail(const wxString& folderId, const wxString& emails,
                                       const wxString& message) {
    CPVAPI* api = GetAPI();
    // No transfer is passed, unlike in the Ask requests.
    return api != nullptr && api->FoldersSendMail(GetSession(), folderId, emails, message) != nullptr;
}

PVPartWorker PVTransferService::StartDownloadPart(CPVFileTransfer& transfer,
                                                  const PVDownloadPartRequest& request,
                                                  std::shared_ptr<PVRateCell> rate) {
    CPVAPI* api = GetAPI();
    if (api == nullptr) {
        throw wxString("Not connected to the service");
    }
    // The last byte is inclusive: first 0 and last 1023 ask for 1024 bytes.
    auto range = request.whole ? libpvapi::ByteRange::Whole()
                               : libpvapi::ByteRange::Through(static_cast<int64_t>(request.first),
                                                              static_cast<int64_t>(request.last));
    // Set after either choice, so a whole-file request carries the size too. An unannounced 0
    // becomes -1, while 5000 stays 5000.
    range.file_size = request.fileSize != 0 ? static_cast<int64_t>(request.fileSize) : -1;
    return WorkerOf(api->DownloadFile(GetSession(), request.partPath, request.url, request.append, range,
                                      &transfer, std::move(rate)));
}

PVPartWorker PVTransferService::StartUploadPart(CPVFileTransfer& transfer, const PVUploadPartRequest& request,
                                                std::shared_ptr<PVRateCell> rate) {
    CPVAPI* api = GetAPI();
    if (api == nullptr) {
        throw wxString("Not connected to the service");
    }
    // The rate cell is moved on, so `rate` must not be read after this call.
    return WorkerOf(api->UploadFile(GetSession(), request.url, request.path, wxString(), request.description,
                                    request.password, request.folderId, request.recipients, request.notify,
                                    request.chunked, static_cast<int64_t>(request.offset), 0, &transfer,
                                    std::move(rate), request.askCountFirst));
}
