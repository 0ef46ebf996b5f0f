/*
 * Turns each service request of the main thread into a functionoid and starts a worker for it. A
 * request method builds the command object with its call id and arguments, adds the target, owner,
 * listing number or rate cell where needed, and hands it to RunFunctionoid, which launches the
 * thread. Everything must be set before that hand-over, because ownership moves away and the
 * worker may already be running when the method returns. The reply is not returned here; it is
 * read later from the functionoid.
 */
#include "PVAPI.h"

#include <wx/confbase.h>

#include <utility>

#include "ContactBasedFunctionoid.h"
#include "DownloadFunctionoid.h"
#include "IDBasedFunctionoid.h"
#include "LoginFunctionoid.h"
#include "PVMiscFunctions.h"
#include "PVProxySettings.h"
#include "ProvidersFunctionoid.h"
#include "SessionBasedFunctionoid.h"
#include "URLFunctionoid.h"
#include "UploadFunctionoid.h"
#include "pvbuildconfig.h"

// The two literals are joined at compile time, so PV_VERSION_TEXT has to be a string literal. The
// pointer is a constant, ready before any object is constructed.
const char* const CPVAPI::kUserAgent = "Parcelvia Trovel " PV_VERSION_TEXT;

// The base starts with a default proxy record; ApplyProxySettings puts the configured one in its
// place, so it has to run before a request that depends on the proxy.
CPVAPI::CPVAPI(const wxString& endpoint, PVWorkerHost& host)
    : libpvapi::ServiceAPI(kUserAgent, libpvapi::ProxyInfo(), get_stdstring(endpoint)), m_host(host) {}

wxString CPVAPI::GetVersionText() const {
    return Utf8ToString(libpvapi::ServiceAPI::GetVersionInfo().c_str());
}

// Reads the application's current configuration object afresh on each call, so a changed setting
// takes effect only after this is called again. Stored passwords are decoded through the revealer
// passed along.
void CPVAPI::ApplyProxySettings() {
    SetProxy(ReadProxySettings(*wxConfigBase::Get(), StoredPasswordRevealer()));
}

// The one place where workers are launched: all the request methods below end here. The
// functionoid is moved into the launch, so a caller must not touch it afterwards.
CPVAPIThread* CPVAPI::RunFunctionoid(std::unique_ptr<CAPIFunctionoid> funct) {
    return CPVAPIThread::Launch(m_host, *this, std::move(funct), m_startsteps);
}

CPVAPIThread* CPVAPI::RunQueuedFunctionoid(std::unique_ptr<CAPIFunctionoid> funct) {
    return RunFunctionoid(std::move(funct));
}

namespace {

// Takes the concrete type and returns the base pointer, so that a request can be built, labelled
// and launched in one expression. A null target or owner means that the call belongs to no
// transfer or window.
template <class Funct>
std::unique_ptr<CAPIFunctionoid> WithTarget(std::unique_ptr<Funct> funct, CPVFileTransfer* target,
                                            wxWindow* owner = nullptr) {
    funct->SetTarget(target);
    funct->SetOwner(owner);
    return funct;
}

}  // namespace

CPVAPIThread* CPVAPI::RequestURL(const wxString& request) {
    return RunFunctionoid(std::make_unique<CURLFunctionoid>(request));
}

// The number of constructor arguments selects the kind of login: two give funct_login, one gives
// funct_foreignlogin.
CPVAPIThread* CPVAPI::Login(const wxString& user, const wxString& password) {
    return RunFunctionoid(std::make_unique<CLoginFunctionoid>(user, password));
}

CPVAPIThread* CPVAPI::ForeignLogin(const wxString& info) {
    return RunFunctionoid(std::make_unique<CLoginFunctionoid>(info));
}

CPVAPIThread* CPVAPI::CheckSession(const std::string& session) {
    return RunFunctionoid(std::make_unique<CSessionBasedFunctionoid>(session, funct_checksession));
}

CPVAPIThread* CPVAPI::Logout(const std::string& session) {
    return RunFunctionoid(std::make_unique<CSessionBasedFunctionoid>(session, funct_logout));
}

CPVAPIThread* CPVAPI::GetProviders() {
    return RunFunctionoid(std::make_unique<CProvidersFunctionoid>());
}

// The target ties the reply to the transfer that is waiting for it, since several transfers may
// have the same call id under way.
CPVAPIThread* CPVAPI::UploadGetInfo(CPVFileTransfer* target, const std::string& session) {
    return RunFunctionoid(
        WithTarget(std::make_unique<CSessionBasedFunctionoid>(session, funct_uploadgetinfo), target));
}

// The password travels in the first general text, which the funct_downloadgetinfo case passes on.
// The remaining empty texts and zeros only fill the general constructor's parameters.
CPVAPIThread* CPVAPI::DownloadGetInfo(CPVFileTransfer* target, const std::string& session,
                                      const wxString& fileid, const wxString& password) {
    return RunFunctionoid(WithTarget(
        std::make_unique<CIDBasedFunctionoid>(session, fileid, funct_downloadgetinfo, password, wxString(),
                                              wxString(), wxString(), 0, 0, 0, wxString()),
        target));
}

CPVAPIThread* CPVAPI::FilesGetInfo(const std::string& session, const wxString& fileid) {
    return RunFunctionoid(std::make_unique<CIDBasedFunctionoid>(session, fileid, funct_filegetinfo));
}

// The ids go as one comma-separated text, so a single call covers several files and reports on
// them through GetItemResults.
CPVAPIThread* CPVAPI::FilesDelete(const std::string& session, const wxString& fileids) {
    return RunFunctionoid(std::make_unique<CIDBasedFunctionoid>(session, fileids, funct_filedelete));
}

// The listing number is carried along untouched: with population 7, the finished call's
// GetPopulation() gives 7, which lets the reader tell this listing from a later one of the same
// window.
CPVAPIThread* CPVAPI::FoldersGetContents(const std::string& session, const wxString& folderid,
                                         CPVFileTransfer* target, wxWindow* owner, int population) {
    auto funct = WithTarget(std::make_unique<CIDBasedFunctionoid>(session, folderid, funct_getfoldercontents),
                            target, owner);
    funct->SetPopulation(population);
    return RunFunctionoid(std::move(funct));
}

CPVAPIThread* CPVAPI::FoldersGetInfo(const std::string& session, const wxString& folderid,
                                     CPVFileTransfer* target) {
    return RunFunctionoid(
        WithTarget(std::make_unique<CIDBasedFunctionoid>(session, folderid, funct_foldergetinfo), target));
}

CPVAPIThread* CPVAPI::FoldersDelete(const std::string& session, const wxString& folderids) {
    return RunFunctionoid(std::make_unique<CIDBasedFunctionoid>(session, folderids, funct_folderdelete));
}

// The destination folder takes the first general text; the file ids take the id text.
CPVAPIThread* CPVAPI::FilesMoveToFolder(const std::string& session, const wxString& fileids,
                                        const wxString& folderid) {
    return RunFunctionoid(std::make_unique<CIDBasedFunctionoid>(session, fileids, funct_filemovetofolder,
                                                                folderid, wxString(), wxString(), wxString(),
                                                                0, 0, 0, wxString()));
}

// These arguments follow the general constructor's order exactly. The two limits and the action
// are all numbers, so swapping them would compile and silently send wrong values.
CPVAPIThread* CPVAPI::FilesSetInfo(const std::string& session, const wxString& fileid, const wxString& name,
                                   const wxString& description, const wxString& password,
                                   const wxString& folderid, int64_t timelimit, int downloadlimit,
                                   int limitaction, const wxString& limitactionfolder) {
    return RunFunctionoid(std::make_unique<CIDBasedFunctionoid>(
        session, fileid, funct_filesetinfo, name, description, password, folderid, timelimit, downloadlimit,
        limitaction, limitactionfolder));
}

// Recipients go in the first general text and the message in the second, the order in which the
// send case reads them.
CPVAPIThread* CPVAPI::FilesSendMail(const std::string& session, const wxString& fileid,
                                    const wxString& emails, const wxString& message) {
    return RunFunctionoid(std::make_unique<CIDBasedFunctionoid>(
        session, fileid, funct_filesendmail, emails, message, wxString(), wxString(), 0, 0, 0, wxString()));
}

// The new folder has no id yet, so its name takes the id text. The constructor wants the parent
// before the shared flag, the reverse of the order here.
CPVAPIThread* CPVAPI::FoldersCreate(const std::string& session, const wxString& name, bool shared,
                                    const wxString& parentid, const wxString& password,
                                    CPVFileTransfer* target, wxWindow* owner) {
    return RunFunctionoid(WithTarget(
        std::make_unique<CIDBasedFunctionoid>(session, name, funct_foldercreate, parentid, shared, password),
        target, owner));
}

// The null target is written out only to reach the owner parameter after it: the change belongs to
// a window, not to a transfer.
CPVAPIThread* CPVAPI::FoldersSetInfo(const std::string& session, const wxString& folderid,
                                     const wxString& name, bool shared, const wxString& parentid,
                                     bool businessshared, const wxString& password, wxWindow* owner) {
    return RunFunctionoid(
        WithTarget(std::make_unique<CIDBasedFunctionoid>(session, folderid, funct_foldersetinfo, name,
                                                         parentid, shared, businessshared, password),
                   nullptr, owner));
}

// The new parent goes in the first general text, as the destination does when files are moved.
CPVAPIThread* CPVAPI::FoldersMove(const std::string& session, const wxString& folderids,
                                  const wxString& parentid) {
    return RunFunctionoid(std::make_unique<CIDBasedFunctionoid>(session, folderids, funct_foldermove,
                                                                parentid, wxString(), wxString(), wxString(),
                                                                0, 0, 0, wxString()));
}

CPVAPIThread* CPVAPI::FoldersSendMail(const std::string& session, const wxString& folderid,
                                      const wxString& emails, const wxString& message) {
    return RunFunctionoid(std::make_unique<CIDBasedFunctionoid>(session, folderid, funct_foldersendmail,
                                                                emails, message, wxString(), wxString(), 0, 0,
                                                                0, wxString()));
}

// Works like FoldersGetContents, but the id makes the reply arrive through GetSharedFolder instead
// of GetFolderContents.
CPVAPIThread* CPVAPI::FoldersGetShared(const std::string& session, const wxString& folderid,
                                       CPVFileTransfer* target, wxWindow* owner, int population) {
    auto funct =
        WithTarget(std::make_unique<CIDBasedFunctionoid>(session, folderid, funct_getsharedfoldercontents),
                   target, owner);
    funct->SetPopulation(population);
    return RunFunctionoid(std::move(funct));
}

// Listing needs only the session, so it uses the session class; the contact class serves just the
// three changes below.
CPVAPIThread* CPVAPI::AddressBookList(const std::string& session) {
    return RunFunctionoid(std::make_unique<CSessionBasedFunctionoid>(session, funct_addressbooklist));
}

CPVAPIThread* CPVAPI::AddressBookAdd(const std::string& session, const wxString& email, const wxString& name,
                                     const wxString& description, int type) {
    return RunFunctionoid(std::make_unique<CContactBasedFunctionoid>(session, email, funct_addressbookadd,
                                                                     name, description, type));
}

CPVAPIThread* CPVAPI::AddressBookUpdate(const std::string& session, const wxString& email,
                                        const wxString& name, const wxString& description, int type) {
    return RunFunctionoid(std::make_unique<CContactBasedFunctionoid>(session, email, funct_addressbookupdate,
                                                                     name, description, type));
}

// The three-argument constructor is the one for deletion, and the text may name several addresses.
CPVAPIThread* CPVAPI::AddressBookDelete(const std::string& session, const wxString& emails) {
    return RunFunctionoid(
        std::make_unique<CContactBasedFunctionoid>(session, emails, funct_addressbookdelete));
}

CPVAPIThread* CPVAPI::UploadFile(const std::string& session, const wxString& url, const wxString& filename,
                                 const wxString& folder, const wxString& description,
                                 const wxString& password, const wxString& folderid, const wxString& email,
                                 bool notifyuploader, bool chunked, int64_t offset, int64_t length,
                                 CPVFileTransfer* target, std::shared_ptr<PVRateCell> rate,
                                 bool askCountFirst) {
    // The pointer keeps its concrete type because AskCountFirst is called on it below. The target
    // goes in through the constructor, so WithTarget is not needed.
    auto funct =
        std::make_unique<CUploadFunctionoid>(session, url, filename, folder, description, password, folderid,
                                             email, notifyuploader, chunked, offset, length, target);
    funct->AskCountFirst(askCountFirst);
    // The cell is shared with the caller, so a limit changed there during the upload can reach the
    // worker without its reading the transfer.
    funct->SetRateCell(std::move(rate));
    return RunFunctionoid(std::move(funct));
}

CPVAPIThread* CPVAPI::DownloadFile(const std::string& session, const wxString& destination,
                                   const wxString& url, bool append, libpvapi::ByteRange range,
                                   CPVFileTransfer* target, std::shared_ptr<PVRateCell> rate) {
    // Constructing the object already opens the destination, on the calling thread, and without
    // append empties it. Call this only when the part file may be touched.
    auto funct = std::make_unique<CDownloadFunctionoid>(session, destination, url, append, range, target);
    // A failed open is logged but the call is still launched. Its operator then sends no request
    // and returns LIBPVAPI_ERR_FILE, so the failure reaches the main thread by the same path as
    // any other result.
    if (!funct->IsFileOpen()) {
        m_host.WorkerLog("Can't open destination file " + funct->OpenFailure() + "\n");
    }
    funct->SetRateCell(std::move(rate));
    return RunFunctionoid(std::move(funct));
}
