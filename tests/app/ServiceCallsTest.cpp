// The service calls end to end: each CPVAPI method runs its functionoid on a
// worker against the local service, and the request that reaches the service
// and the record that the result event carries are checked.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/init.h>
#include <wx/memconf.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "AppTestSupport.h"
#include "ContactBasedFunctionoid.h"
#include "DownloadFunctionoid.h"
#include "EnvironmentGuard.h"
#include "IDBasedFunctionoid.h"
#include "LocalServiceTest.h"
#include "PVAPI.h"
#include "PVProxySettings.h"
#include "SecretStore.h"
#include "SessionBasedFunctionoid.h"
#include "WorkerTestHost.h"

namespace {

using libpvapi::ResultInfo;
using pvlocal::RecordedRequest;

// A marker, not a real object: calls take it along and the checks compare only the pointer value.
// Nothing in these tests dereferences it, so a check must never read through it.
CPVFileTransfer* const kTransfer = reinterpret_cast<CPVFileTransfer*>(0x1000);
// Differs from kTransfer so that a call which swapped its transfer and its owner would fail the
// pointer comparison.
wxWindow* const kOwner = reinterpret_cast<wxWindow*>(0x2000);

// Fixture in which a test starts a call through Api(), receives its result event from Await, reads
// the functionoid and its record, and then calls Finish. The order matters because the worker
// stays blocked between Await and Finish. SetUp gives the account one file and two folders, all in
// the root "0", and keeps their ids for the calls.
class ServiceCalls : public pvtest::LocalServiceTest {
public:
    void SetUp() override {
        // The base goes first because the endpoint, the certificate file and the service used
        // below are all inherited from it.
        LocalServiceTest::SetUp();
        m_api = std::make_unique<CPVAPI>(Endpoint(), host);
        m_api->SetCAFile(CaFile());
        m_api->SetServiceDomain("localhost");
        // A zero pause and a pause function that returns at once keep a call that retries from
        // slowing the test down.
        libpvapi::core::Timing timing;
        timing.retry_pause = std::chrono::milliseconds(0);
        timing.pause = [](std::chrono::milliseconds) {};
        m_api->SetTiming(timing);
        session = LoginSessionKey();
        // A fatal failure in SetUp makes the test framework skip the test body but still run
        // TearDown, so no call is made with an empty key.
        ASSERT_FALSE(session.empty());
        Service().WithModel([&](pvlocal::ServiceModel& model) {
            pvlocal::StoredFolder& docs = model.Content().AddFolder(kEmail, "Docs", "0");
            docs.shared = true;
            // The ids are copied into the fixture's own strings, so they stay usable after a test
            // deletes, moves or renames the item in the model.
            folder = docs.id;
            child = model.Content().AddFolder(kEmail, "Child", "0").id;
            pvlocal::StoredFile& stored = model.Transfers().AddFile(kEmail, "notes.txt", kBytes);
            // Puts the file in the root, where FoldersGetContents on "0" must then find exactly
            // one file, next to the two folders "Docs" and "Child".
            stored.folder_id = "0";
            file = stored.id;
        });
        // Drops whatever the set-up itself sent. Without this, checks that count requests, such as
        // the two expected for Login, would also count the fixture's own login.
        Service().ClearRequests();
    }
    void TearDown() override {
        // Workers are waited for before the API object goes, since one still running could be
        // using it. A test that returns early without Finish leaves its worker blocked and is
        // reported here too.
        EXPECT_TRUE(host.WaitAllEnded()) << "a worker never ended";
        m_api.reset();
        LocalServiceTest::TearDown();
    }

    CPVAPI& Api() { return *m_api; }

    // The result of the worker's call; the worker waits until Finish.
    std::unique_ptr<CPVAPIEvent> Await(CPVAPIThread* worker) {
        // Takes the next result event whichever worker sent it, so tests run one call at a time.
        // EXPECT is used because the ASSERT macros cannot stand in a function that returns a
        // value; the caller has to test the pointer for null.
        auto result = host.WaitForEvent(wxEVT_PV_API_RESULT);
        EXPECT_TRUE(result) << "no result event";
        if (result) {
            // Comparing the worker catches a late result of an earlier call that would otherwise
            // pass for this one.
            EXPECT_EQ(result->GetResultThread(), worker);
        }
        return result;
    }
    // Releases the waiting worker. With true the functionoid is left to the host, so nothing
    // obtained from it may be used afterwards; the parked-call test passes false because it has
    // taken the functionoid over.
    void Finish(CPVAPIEvent& result) { host.Handle(result, true); }

    // The REST requests that reached the service, in order.
    std::vector<RecordedRequest> RestRequests() {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : Service().Requests()) {
            // The presence of a method parameter decides, not the host. FileServerRequests goes by
            // host instead, so the two lists are not defined as opposites of each other.
            if (request.HasParam("method")) {
                found.push_back(request);
            }
        }
        return found;
    }
    std::vector<RecordedRequest> FileServerRequests() {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : Service().Requests()) {
            // Compares just the first two characters, so "fs1.localhost" matches. A host shorter
            // than that compares as different and does not throw, since position 0 is valid even
            // in an empty string.
            if (request.host.compare(0, 2, "fs") == 0) {
                found.push_back(request);
            }
        }
        return found;
    }
    std::string DownloadUrl(const std::string& id) {
        libpvapi::DownloadInfo info;
        // Asked on the test's own thread through the client, without a worker or a result event.
        // It does add a download.getInfo request to the service's record, which matters to a test
        // that counts requests afterwards.
        const ResultInfo result = Api().GetClient().DownloadGetInfo(session, id, &info, "");
        EXPECT_EQ(result.GetResult(), 0) << result.GetMessage();
        return info.url;
    }

    // The address of a 1 MiB file whose reply the file server holds after
    // `sent` bytes; every clock reading is two seconds on, so every progress
    // report posts.
    std::string HeldDownloadOfOneMiB(size_t sent) {
        // 1 << 20 is 1,048,576 bytes, far more than the part sent before the reply is held, so the
        // download cannot finish by itself.
        const std::string big = Service().WithModel([](pvlocal::ServiceModel& model) {
            return model.Transfers().AddFile(kEmail, "big.bin", std::string(1 << 20, 'x')).id;
        });
        const std::string url = DownloadUrl(big);
        host.UseTickingClock(100, 2);
        pvlocal::RequestMatch fileServer;
        const size_t hostStart = url.find("://") + 3;
        fileServer.host = url.substr(hostStart, url.find_first_of(":/", hostStart) - hostStart);
        // Armed for every request to that host, so a repeated one is held as well. A test using
        // this has to clear the faults and release the held replies before it ends.
        Service().Faults().StallNext(pvlocal::kEveryRequest, fileServer, sent);
        return url;
    }

    static constexpr const char* kBytes = "The quick brown fox jumps over the lazy dog.";

    // Declared ahead of m_api, which is constructed with it. Members are destroyed in reverse
    // order, so the host outlives the API object even if TearDown did not reset it.
    RecordingHost host;
    std::string session;
    std::string folder;  // "Docs", shared
    std::string child;   // "Child", in the root
    std::string file;    // "notes.txt", in the root

private:
    std::unique_ptr<CPVAPI> m_api;
};

// One row of the call table: how the call is made, the REST method that must
// reach the service and what the request and the record must hold.
struct CallCase {
    // Becomes part of the test's name, so it has to be unique in the table and may hold only
    // letters, digits and underscores.
    const char* name;
    // Compared with the functionoid's own id and also expected in the text of the debug line.
    int funct;
    // Compared with the last REST request only, because a call or its preparation may send others
    // first, as Login does with auth.createToken.
    const char* method;
    // Makes the call and returns its worker, which Await then compares with the sender of the
    // result. It may first prepare the account with direct client calls.
    std::function<CPVAPIThread*(ServiceCalls&)> start;
    // Runs while the worker still waits, so the functionoid and the references into its record are
    // valid throughout. The request it gets is the last REST request on record.
    std::function<void(ServiceCalls&, const RecordedRequest&, CAPIFunctionoid&)> check;
    // Stands last and has a default, so only the row that expects a refusal has to spell it out.
    bool succeeds = true;  // the local service refuses foreign logins
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CallCase& call, std::ostream* out) {
    *out << call.name;
}

// How many of the reply-record accessors answer: each call fills at most one.
int RecordCount(const CAPIFunctionoid& funct) {
    // The accessors return unrelated pointer types, so they are gathered as untyped pointers and
    // only tested for null. A new kind of record must be added here as well as in RecordPointer,
    // or a call that fills it beside another record would still count as one.
    const void* const records[] = {
        funct.GetAuthInfo(),    funct.GetProvidersInfo(),  funct.GetSessionInfo(),  funct.GetUploadInfo(),
        funct.GetAddressBook(), funct.GetContactInfo(),    funct.GetDownloadInfo(), funct.GetFileInfo(),
        funct.GetFolderInfo(),  funct.GetFolderContents(), funct.GetSharedFolder(), funct.GetItemResults(),
    };
    int count = 0;
    for (const void* record : records) {
        count += record != nullptr ? 1 : 0;
    }
    return count;
}

// Picks the accessor from the record type at compile time. A row thus names only the type it
// expects, and a type that no accessor serves does not compile.
template <class Record>
const Record* RecordPointer(const CAPIFunctionoid& funct) {
    using namespace libpvapi;
    // Has to be "if constexpr": each branch returns a different pointer type, and with a plain
    // "if" all of them would have to convert to Record.
    if constexpr (std::is_same_v<Record, AuthInfo>) {
        return funct.GetAuthInfo();
    } else if constexpr (std::is_same_v<Record, ProvidersInfo>) {
        return funct.GetProvidersInfo();
    } else if constexpr (std::is_same_v<Record, SessionInfo>) {
        return funct.GetSessionInfo();
    } else if constexpr (std::is_same_v<Record, UploadInfo>) {
        return funct.GetUploadInfo();
    } else if constexpr (std::is_same_v<Record, AddressBookInfo>) {
        return funct.GetAddressBook();
    } else if constexpr (std::is_same_v<Record, ContactInfo>) {
        return funct.GetContactInfo();
    } else if constexpr (std::is_same_v<Record, DownloadInfo>) {
        return funct.GetDownloadInfo();
    } else if constexpr (std::is_same_v<Record, FileInfo>) {
        return funct.GetFileInfo();
    } else if constexpr (std::is_same_v<Record, FolderInfo>) {
        return funct.GetFolderInfo();
    } else if constexpr (std::is_same_v<Record, FolderContents>) {
        return funct.GetFolderContents();
    } else if constexpr (std::is_same_v<Record, SharedFolderInfo>) {
        return funct.GetSharedFolder();
    } else {
        // Depends on Record, so it is evaluated only when this last branch is really chosen, and
        // then stops the build for an unknown type.
        static_assert(std::is_same_v<Record, PVItemResults>, "a reply record of the calls");
        return funct.GetItemResults();
    }
}

// The call's one reply record, of the type its call id promises.
template <class Record>
const Record& RecordOf(CAPIFunctionoid& funct) {
    const Record* record = RecordPointer<Record>(funct);
    EXPECT_NE(record, nullptr);
    // Exactly one, so a call that fills the right record and a second one besides fails too.
    EXPECT_EQ(RecordCount(funct), 1);
    // Static because the function returns a reference that must outlive it. It is handed out only
    // after the null check above has failed, which lets the row's remaining checks run to their
    // end instead of crashing on a null pointer.
    static const Record empty{};
    return record != nullptr ? *record : empty;
}

// Has the signature of CallCase::check, so rows without a record can name it directly, while rows
// that also look at the request call it from their own check.
void ExpectNoRecord(ServiceCalls&, const RecordedRequest&, CAPIFunctionoid& funct) {
    EXPECT_EQ(RecordCount(funct), 0);
}

// Each row runs as a test of its own with its own SetUp, so a row that deletes or renames
// something does not depend on its place in the table.
const CallCase kCalls[] = {
    {"Login", funct_login, "auth.login",
     [](ServiceCalls& t) {
         return t.Api().Login(ServiceCalls::kEmail, wxString::FromUTF8(ServiceCalls::kPassword));
     },
     [](ServiceCalls& t, const RecordedRequest& request, CAPIFunctionoid& funct) {
         const std::vector<RecordedRequest> requests = t.RestRequests();
         // A login takes two requests: the token is created first, then auth.login follows and is
         // the one passed in as the request. The assertion also guards the index below.
         ASSERT_EQ(requests.size(), 2u);
         EXPECT_EQ(requests[0].Param("method"), "auth.createToken");
         // The service's record holds the mask in place of the API key.
         EXPECT_EQ(requests[0].Param("api_key"), pvlocal::kMask);
         EXPECT_EQ(request.Param("user_name"), ServiceCalls::kEmail);
         const auto& auth = RecordOf<libpvapi::AuthInfo>(funct);
         EXPECT_FALSE(auth.session_key.empty());
         EXPECT_EQ(auth.email, ServiceCalls::kEmail);
     }},
    {"CheckSession", funct_checksession, "auth.checkSession",
     [](ServiceCalls& t) { return t.Api().CheckSession(t.session); },
     [](ServiceCalls&, const RecordedRequest&, CAPIFunctionoid& funct) {
         EXPECT_GT(RecordOf<libpvapi::SessionInfo>(funct).diskspace_left, 0);
     }},
    {"Logout", funct_logout, "auth.logout", [](ServiceCalls& t) { return t.Api().Logout(t.session); },
     ExpectNoRecord},
    {"UploadGetInfo", funct_uploadgetinfo, "upload.getInfo",
     [](ServiceCalls& t) { return t.Api().UploadGetInfo(kTransfer, t.session); },
     [](ServiceCalls&, const RecordedRequest&, CAPIFunctionoid& funct) {
         // A position of 0 means the address starts with this text; a missing match would give
         // npos and fail.
         EXPECT_EQ(RecordOf<libpvapi::UploadInfo>(funct).url.find("https://fs"), 0u);
         EXPECT_EQ(funct.GetTarget(), kTransfer);
     }},
    {"DownloadGetInfo", funct_downloadgetinfo, "download.getInfo",
     [](ServiceCalls& t) { return t.Api().DownloadGetInfo(kTransfer, t.session, t.file, wxString()); },
     [](ServiceCalls& t, const RecordedRequest& request, CAPIFunctionoid& funct) {
         EXPECT_EQ(request.Param("file_id"), t.file);
         const auto& info = RecordOf<libpvapi::DownloadInfo>(funct);
         EXPECT_EQ(info.file_id, t.file);
         EXPECT_EQ(info.name, "notes.txt");
     }},
    {"FilesGetInfo", funct_filegetinfo, "files.getInfo",
     [](ServiceCalls& t) { return t.Api().FilesGetInfo(t.session, t.file); },
     [](ServiceCalls& t, const RecordedRequest& request, CAPIFunctionoid& funct) {
         EXPECT_EQ(request.Param("file_id"), t.file);
         EXPECT_EQ(RecordOf<libpvapi::FileInfo>(funct).name, "notes.txt");
     }},
    {"FilesDelete", funct_filedelete, "files.delete",
     [](ServiceCalls& t) { return t.Api().FilesDelete(t.session, t.file + ",zz99zz99"); },
     [](ServiceCalls& t, const RecordedRequest& request, CAPIFunctionoid& funct) {
         EXPECT_EQ(request.Param("file_id"), t.file + ",zz99zz99");
         const auto& items = RecordOf<PVItemResults>(funct);
         // One of the two ids is unknown, yet the call as a whole still has to succeed. The
         // failure shows only in the item list, which names the bad id and not the good one.
         ASSERT_EQ(items.errors.size(), 1u);
         EXPECT_EQ(items.errors[0]->id, "zz99zz99");
     }},
    {"FoldersGetContents", funct_getfoldercontents, "folders.getContents",
     [](ServiceCalls& t) { return t.Api().FoldersGetContents(t.session, "0", kTransfer, kOwner); },
     [](ServiceCalls&, const RecordedRequest&, CAPIFunctionoid& funct) {
         const auto& contents = RecordOf<libpvapi::FolderContents>(funct);
         // Fatal so that the index below is not reached with an empty list.
         ASSERT_EQ(contents.files.size(), 1u);
         EXPECT_EQ(contents.files[0]->name, "notes.txt");
         // "Docs" and "Child": the shared folder is listed in the root like the other one.
         EXPECT_EQ(contents.folders.size(), 2u);
         EXPECT_EQ(funct.GetOwner(), kOwner);
     }},
    {"FoldersGetInfo", funct_foldergetinfo, "folders.getInfo",
     [](ServiceCalls& t) { return t.Api().FoldersGetInfo(t.session, t.folder, kTransfer); },
     [](ServiceCalls& t, const RecordedRequest& request, CAPIFunctionoid& funct) {
         EXPECT_EQ(request.Param("folder_id"), t.folder);
         EXPECT_EQ(RecordOf<libpvapi::FolderInfo>(funct).name, "Docs");
     }},
    {"FoldersDelete", funct_folderdelete, "folders.delete",
     [](ServiceCalls& t) { return t.Api().FoldersDelete(t.session, t.child); },
     [](ServiceCalls& t, const RecordedRequest& request, CAPIFunctionoid& funct) {
         EXPECT_EQ(request.Param("folder_id"), t.child);
         // The counterpart of the FilesDelete row: when the one id given exists, no item error may
         // come back.
         EXPECT_TRUE(RecordOf<PVItemResults>(funct).errors.empty());
     }},
    {"FilesMoveToFolder", funct_filemovetofolder, "files.movetoFolder",
     [](ServiceCalls& t) { return t.Api().FilesMoveToFolder(t.session, t.file, t.folder); },
     [](ServiceCalls& t, const RecordedRequest& request, CAPIFunctionoid& funct) {
         EXPECT_EQ(request.Param("folder_id"), t.folder);
         const auto& items = RecordOf<PVItemResults>(funct);
         ASSERT_EQ(items.files.size(), 1u);
         // The returned item must already show its new place, not the root it was moved from.
         EXPECT_EQ(items.files[0]->folder_id, t.folder);
     }},
    {"FilesSetInfo", funct_filesetinfo, "files.setInfo",
     [](ServiceCalls& t) {
         return t.Api().FilesSetInfo(t.session, t.file, "renamed.txt", "about it", "", "", 0, 5, 0, "");
     },
     [](ServiceCalls&, const RecordedRequest& request, CAPIFunctionoid& funct) {
         EXPECT_EQ(request.Param("name"), "renamed.txt");
         // The zero must be sent as an explicit "0", not merely left out of the request.
         EXPECT_EQ(request.Param("business_shared"), "0");
         const auto& info = RecordOf<libpvapi::FileInfo>(funct);
         EXPECT_EQ(info.name, "renamed.txt");
         EXPECT_EQ(info.description, "about it");
         EXPECT_EQ(info.download_limit, 5);
     }},
    {"FilesSendMail", funct_filesendmail, "files.sendmail",
     [](ServiceCalls& t) {
         return t.Api().FilesSendMail(t.session, t.file, "friend@example.localhost", "Look");
     },
     [](ServiceCalls& t, const RecordedRequest& request, CAPIFunctionoid& funct) {
         EXPECT_EQ(request.Param("emails"), "friend@example.localhost");
         EXPECT_NE(request.Param("direct_link"), "1");
         ExpectNoRecord(t, request, funct);
     }},
    {"FoldersCreate", funct_foldercreate, "folders.create",
     [](ServiceCalls& t) {
         return t.Api().FoldersCreate(t.session, "New", true, t.folder, "", kTransfer, kOwner);
     },
     [](ServiceCalls& t, const RecordedRequest& request, CAPIFunctionoid& funct) {
         EXPECT_EQ(request.Param("name"), "New");
         const auto& info = RecordOf<libpvapi::FolderInfo>(funct);
         EXPECT_EQ(info.name, "New");
         // The folder is made inside "Docs", so a call that dropped the parent id and used the
         // root would fail here.
         EXPECT_EQ(info.parent_folder_id, t.folder);
         EXPECT_TRUE(info.shared);
     }},
    {"FoldersSetInfo", funct_foldersetinfo, "folders.setInfo",
     [](ServiceCalls& t) {
         return t.Api().FoldersSetInfo(t.session, t.child, "Renamed", true, "", false, "", kOwner);
     },
     [](ServiceCalls& t, const RecordedRequest& request, CAPIFunctionoid& funct) {
         EXPECT_EQ(request.Param("folder_id"), t.child);
         const auto& info = RecordOf<libpvapi::FolderInfo>(funct);
         EXPECT_EQ(info.name, "Renamed");
         EXPECT_TRUE(info.shared);
     }},
    {"AddressBookList", funct_addressbooklist, "addressbook.list",
     [](ServiceCalls& t) { return t.Api().AddressBookList(t.session); },
     [](ServiceCalls&, const RecordedRequest&, CAPIFunctionoid& funct) {
         EXPECT_EQ(RecordOf<libpvapi::AddressBookInfo>(funct).GetContactCount(), 0u);
     }},
    {"AddressBookAdd", funct_addressbookadd, "addressbook.add",
     [](ServiceCalls& t) {
         return t.Api().AddressBookAdd(t.session, "pal@example.localhost", "Pal", "from work", 1);
     },
     [](ServiceCalls&, const RecordedRequest& request, CAPIFunctionoid& funct) {
         EXPECT_EQ(request.Param("email"), "pal@example.localhost");
         const auto& contact = RecordOf<libpvapi::ContactInfo>(funct);
         EXPECT_EQ(contact.email, "pal@example.localhost");
         EXPECT_EQ(contact.name, "Pal");
     }},
    {"AddressBookUpdate", funct_addressbookupdate, "addressbook.update",
     [](ServiceCalls& t) {
         libpvapi::ContactInfo contact;
         // The contact is added directly through the client, so it is in place before the worker
         // starts. This puts two REST requests on record, and the table looks at the last, which
         // is the update.
         t.Api().GetClient().AddressBookAdd(t.session, "pal@example.localhost", "Pal", "", 0, &contact);
         return t.Api().AddressBookUpdate(t.session, "pal@example.localhost", "Old Pal", "", -1);
     },
     [](ServiceCalls&, const RecordedRequest&, CAPIFunctionoid& funct) {
         EXPECT_EQ(RecordOf<libpvapi::ContactInfo>(funct).name, "Old Pal");
     }},
    {"AddressBookDelete", funct_addressbookdelete, "addressbook.delete",
     [](ServiceCalls& t) {
         libpvapi::ContactInfo contact;
         // The same preparation as for the update: without it there would be no contact to delete.
         t.Api().GetClient().AddressBookAdd(t.session, "pal@example.localhost", "Pal", "", 0, &contact);
         return t.Api().AddressBookDelete(t.session, "pal@example.localhost");
     },
     ExpectNoRecord},
    {"FoldersSendMail", funct_foldersendmail, "folders.sendmail",
     [](ServiceCalls& t) {
         return t.Api().FoldersSendMail(t.session, t.folder, "friend@example.localhost", "Here");
     },
     [](ServiceCalls& t, const RecordedRequest& request, CAPIFunctionoid& funct) {
         EXPECT_EQ(request.Param("message"), "Here");
         ExpectNoRecord(t, request, funct);
     }},
    {"FoldersGetShared", funct_getsharedfoldercontents, "folders.getShared",
     [](ServiceCalls& t) { return t.Api().FoldersGetShared(t.session, t.folder, kTransfer); },
     [](ServiceCalls&, const RecordedRequest&, CAPIFunctionoid& funct) {
         // This record wraps the folder's data in a member of its own, unlike the plain folder
         // record of FoldersGetInfo.
         EXPECT_EQ(RecordOf<libpvapi::SharedFolderInfo>(funct).folder.name, "Docs");
     }},
    {"FoldersMove", funct_foldermove, "folders.move",
     [](ServiceCalls& t) { return t.Api().FoldersMove(t.session, t.child, t.folder); },
     [](ServiceCalls& t, const RecordedRequest& request, CAPIFunctionoid& funct) {
         EXPECT_EQ(request.Param("parent_folder_id"), t.folder);
         const auto& items = RecordOf<PVItemResults>(funct);
         ASSERT_EQ(items.folders.size(), 1u);
         // "Child" starts in the root, so only a completed move can give it the id of "Docs" as
         // parent.
         EXPECT_EQ(items.folders[0]->parent_folder_id, t.folder);
     }},
    {"ForeignLogin", funct_foreignlogin, "auth.foreignLogin",
     [](ServiceCalls& t) { return t.Api().ForeignLogin("provider=demo&ticket=1"); },
     [](ServiceCalls&, const RecordedRequest& request, CAPIFunctionoid& funct) {
         // The value itself contains "=" and "&", so it arrives whole only if the call encodes it.
         // Sent as it stands, the parameter would end after "provider=demo".
         EXPECT_EQ(request.Param("info"), "provider=demo&ticket=1");
         // Called for the checks inside it, the returned reference being ignored: even a refused
         // login must carry its one AuthInfo record.
         RecordOf<libpvapi::AuthInfo>(funct);
     },
     false},
    {"GetProviders", funct_getproviders, "auth.getProviders",
     [](ServiceCalls& t) { return t.Api().GetProviders(); },
     [](ServiceCalls&, const RecordedRequest&, CAPIFunctionoid& funct) {
         // The reply's content is left open; what counts is that this record, and no other, is
         // there.
         RecordOf<libpvapi::ProvidersInfo>(funct);
     }},
    {"RequestURL", funct_url, "auth.checkSession",
     [](ServiceCalls& t) {
         // The caller writes the whole query here, session key included. This row therefore also
         // shows that the key is masked in the event when the caller put it there.
         return t.Api().RequestURL(wxString("?method=auth.checkSession&session_key=") + t.session);
     },
     ExpectNoRecord},
};

// Uses WithParamInterface and not TestWithParam, because ServiceCalls already derives from the
// framework's test class and a second copy of that base would clash.
class ServiceCallTable : public ServiceCalls, public ::testing::WithParamInterface<CallCase> {};

TEST_P(ServiceCallTable, RequestReachesTheServiceAndTheRecordComesBack) {
    const CallCase& call = GetParam();
    CPVAPIThread* const worker = call.start(*this);
    auto result = Await(worker);
    ASSERT_TRUE(result);
    // Compares success with the row's expectation, so a refusal expected by the row passes and an
    // unexpected success fails.
    EXPECT_EQ(result->GetResult() == 0, call.succeeds) << result->GetMessage();
    CAPIFunctionoid* const funct = result->GetResultFunct();
    ASSERT_NE(funct, nullptr);
    EXPECT_EQ(funct->GetFunct(), call.funct);
    // The plain service calls are flagged as downloads as well; of the calls here, only the file
    // upload expects false.
    EXPECT_TRUE(result->GetIsDownload());
    EXPECT_TRUE(result->GetRequestURL().StartsWith("?method=")) << result->GetRequestURL();
    // The address in the event must not show the key, though the call needed it to reach the
    // service.
    EXPECT_EQ(result->GetRequestURL().Find(wxString::FromUTF8(session)), wxNOT_FOUND)
        << "session key in clear";
    // Only the start is compared, since the elapsed time that follows differs from run to run.
    EXPECT_TRUE(result->GetDebugInfo().StartsWith(
        wxString::Format("-=- API call with functionoid %i ended, elapsed time: ", call.funct)));
    const std::vector<RecordedRequest> requests = RestRequests();
    ASSERT_FALSE(requests.empty());
    // The last request is the call under test; those before it may be a token request or a row's
    // preparation.
    EXPECT_EQ(requests.back().Param("method"), call.method);
    call.check(*this, requests.back(), *funct);
    // Comes last because the functionoid and its record are used up to this point.
    Finish(*result);
}

// The row's name replaces the running number in the test's name, so one call can be picked with a
// filter and a new row does not rename the others.
INSTANTIATE_TEST_SUITE_P(Calls, ServiceCallTable, ::testing::ValuesIn(kCalls),
                         [](const ::testing::TestParamInfo<CallCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ServiceCalls, UploadSendsTheFileAndReportsAsAnUpload) {
    TempFolder local;
    WriteWholeFile(local.File("report.txt"), "uploaded bytes");
    libpvapi::UploadInfo upload;
    // The upload address has to be asked for first. This goes through the client directly, so no
    // other result event can get in the way of Await.
    ASSERT_EQ(Api().GetClient().UploadGetInfo(session, 0, &upload).GetResult(), 0);
    // Name and folder are passed separately, and the folder is given with its closing slash.
    CPVAPIThread* worker = Api().UploadFile(session, upload.url, "report.txt", local.Path() + "/", "desc", "",
                                            "0", "", false, false, 0, 0, kTransfer);
    auto result = Await(worker);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetResult(), 0) << result->GetMessage();
    EXPECT_FALSE(result->GetIsDownload());
    EXPECT_EQ(result->GetResultTransfer(), kTransfer);
    EXPECT_EQ(result->GetResultFunct()->GetFunct(), funct_upload);
    // An upload is judged by its code alone and fills none of the reply records.
    EXPECT_EQ(RecordCount(*result->GetResultFunct()), 0);
    Finish(*result);
    // Two files: "notes.txt" from SetUp and the one just uploaded.
    const bool stored =
        Service().WithModel([](pvlocal::ServiceModel& model) { return model.Transfers().FileCount() == 2u; });
    EXPECT_TRUE(stored);
    EXPECT_FALSE(FileServerRequests().empty());
}

TEST_F(ServiceCalls, DownloadWritesTheFileAndAppendsAResumedPart) {
    TempFolder local;
    const std::string url = DownloadUrl(file);
    const std::string whole = local.File("whole.txt");
    auto result =
        Await(Api().DownloadFile(session, whole, url, false, libpvapi::ByteRange::Whole(), kTransfer));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetResult(), 0) << result->GetMessage();
    EXPECT_EQ(result->GetResultFunct()->GetFunct(), funct_download);
    Finish(*result);
    // The file is read after Finish, once the worker has been released.
    EXPECT_EQ(ReadWholeFile(whole), kBytes);

    // A part that goes on from its first ten bytes keeps them and appends.
    const std::string part = local.File("notes.txt.part1");
    // The part holds "The quick ", the first 10 of 44 bytes, and the range asks for the other 34.
    // Emptying the file would leave those 34 only, and fetching the whole file again would give
    // 54, so equality proves both the append and the range.
    WriteWholeFile(part, std::string(kBytes, 10));
    result = Await(Api().DownloadFile(session, part, url, true, libpvapi::ByteRange::ToEnd(10), kTransfer));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetResult(), 0) << result->GetMessage();
    Finish(*result);
    EXPECT_EQ(ReadWholeFile(part), kBytes);
}

TEST_F(ServiceCalls, TransferWhoseFileCannotBeOpenedFailsWithoutARequest) {
    struct Case {
        const char* name;
        std::function<CPVAPIThread*(ServiceCalls&)> start;
        const char* message;
    };
    // The addresses look usable, but opening the local file fails first, so nothing is sent to
    // them.
    const Case cases[] = {
        {"download",
         [](ServiceCalls& t) {
             return t.Api().DownloadFile(t.session, "/nonexistent-folder/x.bin", "https://fs1.localhost/x",
                                         false, libpvapi::ByteRange::Whole(), kTransfer);
         },
         "Can't open destination file for download.\n"},
        {"upload",
         [](ServiceCalls& t) {
             return t.Api().UploadFile(t.session, "https://fs1.localhost/upload", "missing.bin",
                                       "/nonexistent-folder/", "", "", "0", "", false, true, 0, 0, kTransfer);
         },
         "Can't open upload file.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = Await(c.start(*this));
        ASSERT_TRUE(result);
        // This 401 is the call's own code and not an HTTP reply, which is why the HTTP status
        // beside it is -1.
        EXPECT_EQ(result->GetResult(), 401);
        EXPECT_EQ(result->GetHTTPStatus(), -1);
        // Only the first line is compared; further advice to the user may follow it.
        EXPECT_TRUE(result->GetMessage().StartsWith(c.message)) << result->GetMessage();
        Finish(*result);
    }
    // Checked after both cases, so neither may have sent a request or left a progress report
    // behind.
    EXPECT_TRUE(Service().Requests().empty());
    EXPECT_EQ(host.PendingCount(wxEVT_PV_TRANSFER_PROGRESS), 0u);
}

TEST_F(ServiceCalls, DestinationIsEmptiedOrKeptWhenTheCallIsMade) {
    TempFolder local;
    const std::string path = local.File("target.part0");
    struct Case {
        bool append;
        const char* expected;
    };
    // The file is written anew for each case, so the second does not start from what the first
    // left.
    for (const Case c : {Case{true, "kept bytes"}, Case{false, ""}}) {
        WriteWholeFile(path, "kept bytes");
        // Only the constructor runs and the functionoid is never invoked, so the address is not
        // contacted. Append keeps the 10 bytes; without it the file is emptied at this point
        // already.
        CDownloadFunctionoid funct(session, path, "https://fs1.localhost/x", c.append,
                                   libpvapi::ByteRange::Whole(), kTransfer);
        EXPECT_TRUE(funct.IsFileOpen());
        // Before any worker exists.
        EXPECT_EQ(ReadWholeFile(path), c.expected) << "append " << c.append;
    }
}

// A destination that cannot be opened gives the download's result its text as
// it stands; the path and the system's reason go to the debug log beside it.
TEST_F(ServiceCalls, ADestinationThatCannotBeOpenedGivesItsTextAndLogsWhy) {
    TempFolder local;
    const std::string part = local.File("target.k3x9ab.part0");
    // A directory under the destination's name cannot be opened for writing by any user, whereas
    // missing permissions would not stop a test run as root.
    ASSERT_EQ(::mkdir(part.c_str(), 0700), 0);
    auto result = Await(Api().DownloadFile(session, part, "https://fs1.localhost/x", true,
                                           libpvapi::ByteRange::Whole(), kTransfer));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetResult(), 401);
    // Compared in full, so a path or system reason slipping into the message would fail here.
    EXPECT_EQ(result->GetMessage(),
              "Can't open destination file for download.\nCheck that the destination folder exists and you "
              "have proper permisions to access it, and try again");
    Finish(*result);
    // The log has to hold what the message leaves out: the path together with the system's reason.
    EXPECT_TRUE(host.Log().Contains(wxString::FromUTF8(part.c_str()) + ": Is a directory")) << host.Log();
    EXPECT_TRUE(Service().Requests().empty());
}

TEST_F(ServiceCalls, APartFileNameHoldingALinkIsNeitherWrittenThroughNorEmptied) {
    TempFolder local;
    const std::string part = local.File("target.k3x9ab.part0");
    const std::string other = local.File("other.txt");
    struct Case {
        const char* name;
        bool append;
        bool otherExists;
    };
    // Both ways of opening are tried, each with a link to an existing file and with a link to
    // nothing, because opening for writing can damage the first and create the second.
    const Case cases[] = {
        {"emptied through a link to a file", false, true},
        {"appended to through a link to a file", true, true},
        {"made through a link to no file", false, false},
        {"appended to through a link to no file", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(other.c_str());
        ::unlink(part.c_str());
        // Both names were removed above, so each case starts without the link and the target of
        // the one before.
        if (c.otherExists) {
            WriteWholeFile(other, "the other file's bytes");
        }
        // Making a link succeeds even when its target is missing, which is how the last two cases
        // get a dangling one.
        ASSERT_EQ(::symlink(other.c_str(), part.c_str()), 0);
        auto result = Await(Api().DownloadFile(session, part, "https://fs1.localhost/x", c.append,
                                               libpvapi::ByteRange::Whole(), kTransfer));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetResult(), 401);
        EXPECT_TRUE(result->GetMessage().Contains("is a symbolic link")) << result->GetMessage();
        Finish(*result);
        if (c.otherExists) {
            // Covers both kinds of damage: emptying would leave nothing and appending would make
            // the text longer.
            EXPECT_EQ(ReadWholeFile(other), "the other file's bytes");
        } else {
            // The target's own name is tested here, since creating a file through a dangling link
            // would make it appear there.
            EXPECT_NE(::access(other.c_str(), F_OK), 0) << "no file was made through the link";
        }
    }
    EXPECT_TRUE(Service().Requests().empty());
}

// The constructor must keep both ends of a range as given. Both ends count, so Through(0, 0) is
// one byte and Through(1000, 1999) is 1000 bytes.
TEST(DownloadRangeTest, TheRangeGivenIsTheRangeAskedFor) {
    using libpvapi::ByteRange;
    // A part names its last byte, even a part of one byte; only the whole
    // file and a resumed whole file run to the end.
    const ByteRange cases[] = {ByteRange::Whole(), ByteRange::ToEnd(1000), ByteRange::Through(0, 0),
                               ByteRange::Through(1000, 1999), ByteRange::Through(262144, 262144)};
    for (const ByteRange& range : cases) {
        // The path cannot be opened, so nothing is written; the range has to be kept all the same.
        CDownloadFunctionoid funct("", "/nonexistent-folder/x", "https://fs1.localhost/x", false, range,
                                   nullptr);
        EXPECT_EQ(funct.GetRange().offset, range.offset);
        // The offset alone is not enough: Whole and Through(0, 0) both start at 0 and differ only
        // in their end.
        EXPECT_EQ(funct.GetRange().last, range.last);
    }
}

TEST_F(ServiceCalls, ParkedCallRunsAgainWithTheNewSessionKey) {
    // The key is ended at the service only, so the client still sends it and gets refused.
    ASSERT_TRUE(Service().ExpireSession(session));
    auto first = Await(Api().FilesGetInfo(session, file));
    ASSERT_TRUE(first);
    const int code = first->GetResult();
    // Any of these three codes is accepted as the refusal of the old key.
    EXPECT_TRUE(code == 3 || code == 6 || code == 7) << code;
    // Takes ownership out of the event. It has to go together with the false below, or the
    // functionoid would have two owners and be deleted twice.
    std::unique_ptr<CAPIFunctionoid> parked(first->GetResultFunct());
    host.Handle(*first, false);

    const std::string fresh = LoginSessionKey();
    ASSERT_FALSE(fresh.empty());
    // Only the key is replaced; the file id stays in the functionoid from the first call.
    parked->SetSession(fresh);
    // Ownership moves on to the API, so parked is null from here and the functionoid has to be
    // reached through the second event.
    auto second = Await(Api().RunQueuedFunctionoid(std::move(parked)));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetResult(), 0) << second->GetMessage();
    EXPECT_EQ(RecordOf<libpvapi::FileInfo>(*second->GetResultFunct()).name, "notes.txt");
    Finish(*second);
    const std::vector<RecordedRequest> requests = RestRequests();
    // At least two: the refused call and its repetition. The login in between may add requests of
    // its own, so no exact count is asked for.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.back().Param("method"), "files.getInfo");
    // Shows that the repeated request still asks for the same file.
    EXPECT_EQ(requests.back().Param("file_id"), file);
}

TEST_F(ServiceCalls, CancelledDownloadStopsAndStillReports) {
    TempFolder local;
    // The service sends 65,536 of the 1,048,576 bytes and then holds the rest back.
    const std::string url = HeldDownloadOfOneMiB(64 * 1024);
    const std::string path = local.File("big.part0");
    Api().DownloadFile(session, path, url, false, libpvapi::ByteRange::Whole(), kTransfer);
    // Waiting for a report makes sure the transfer is under way, and the event also supplies the
    // worker to cancel.
    auto progress = host.WaitForEvent(wxEVT_PV_TRANSFER_PROGRESS);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->GetResultTransfer(), kTransfer);
    progress->GetResultThread()->Cancel();
    // The result is awaited while the reply is still held. It can arrive only if the cancel itself
    // ends the wait, so releasing the reply earlier would make the test pass without proving that.
    auto result = host.WaitForEvent(wxEVT_PV_API_RESULT);
    ASSERT_TRUE(result);
    EXPECT_NE(result->GetMessage().Find("paused"), wxNOT_FOUND) << result->GetMessage();
    Finish(*result);
    // The fault is cleared before the held reply is released, so no later request is caught by it
    // again.
    Service().Faults().Clear();
    Service().Faults().ReleaseStalls();
    // The exact size depends on when the cancel took effect; it only has to be short of the full
    // 1,048,576 bytes.
    EXPECT_LT(ReadWholeFile(path).size(), static_cast<size_t>(1 << 20));
}

// A kill loses only what came after the last report: the bytes a report
// counts are in the part file by then, so the next start resumes after them
// instead of fetching the part again from its first byte.
TEST_F(ServiceCalls, TheBytesAProgressReportCountsAreInThePartFile) {
    TempFolder local;
    const size_t sentBeforeTheStall = 64 * 1024;
    const std::string url = HeldDownloadOfOneMiB(sentBeforeTheStall);
    const std::string path = local.File("big.part0");
    Api().DownloadFile(session, path, url, false, libpvapi::ByteRange::Whole(), kTransfer);
    std::unique_ptr<CPVAPIEvent> progress;
    // Early reports may count fewer bytes, so events are taken until one counts all 65,536. If
    // none comes, the null event ends the test and not an endless loop.
    do {
        progress = host.WaitForEvent(wxEVT_PV_TRANSFER_PROGRESS);
        ASSERT_TRUE(progress);
    } while (progress->GetProgress() < static_cast<int64_t>(sentBeforeTheStall));
    // The worker still waits for the rest of its reply.
    EXPECT_GE(ReadWholeFile(path).size(), sentBeforeTheStall);
    // The file has been checked by now and the rest is clean-up. Here the held reply may be
    // released before the result arrives, because how the worker stops is not what this test is
    // about.
    progress->GetResultThread()->Cancel();
    Service().Faults().Clear();
    Service().Faults().ReleaseStalls();
    auto result = host.WaitForEvent(wxEVT_PV_API_RESULT);
    ASSERT_TRUE(result);
    Finish(*result);
}

TEST_F(ServiceCalls, UnusableProxyEndsTheDownloadAsAFailureNamingItWithItsFileClosed) {
    TempFolder local;
    // The address is fetched before the broken proxy is set, so this lookup cannot be the step
    // that fails.
    const std::string url = DownloadUrl(file);
    // Only a proxy record built by hand can be this broken.
    libpvapi::ProxyInfo broken;
    broken.enabled = true;
    // Enabled without a type. The settings reader does not give this for a type it does not know:
    // as ProxySettingsTest shows, it leaves the proxy off.
    broken.type = libpvapi::PROXY_NONE;
    Api().SetProxy(broken);
    const std::string part = local.File("notes.txt.part0");
    // Four bytes on disk and a range from byte 4 make this a resumed part, whose bytes must
    // survive the failure unchanged.
    WriteWholeFile(part, "0123");
    auto result =
        Await(Api().DownloadFile(session, part, url, true, libpvapi::ByteRange::ToEnd(4), kTransfer));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetResult(), libpvapi::LIBPVAPI_ERR_TRANSFER);
    EXPECT_EQ(result->GetMessage(), "Proxy enabled but no type specified.");
    // The functionoid still exists at this point, so the file must have been closed by the end of
    // the call and not by the destructor. The cast holds because DownloadFile made this
    // functionoid.
    EXPECT_FALSE(static_cast<CDownloadFunctionoid*>(result->GetResultFunct())->IsFileOpen());
    // The failure has to arrive as an ordinary result, not as an exception that escaped the
    // worker.
    EXPECT_EQ(host.ExceptionCount(), 0);
    Finish(*result);
    EXPECT_EQ(ReadWholeFile(part), "0123");
    EXPECT_TRUE(FileServerRequests().empty());
}

// ---------------------------------------------------------------------------
// Functionoid families asked for an id they do not serve

TEST(WrongCallIdTest, GivesCode402AndRaisesAnAssertion) {
    // Static because the assert handler is a plain function pointer: its lambda cannot capture
    // anything and can reach only static data.
    static int asserts = 0;
    // The handler is global to the process, so the old one is kept and put back at the end for the
    // tests that follow.
    const wxAssertHandler_t previous = wxSetAssertHandler(
        [](const wxString&, int, const wxString&, const wxString&, const wxString&) { ++asserts; });
    libpvapi::ServiceAPI api("test", libpvapi::ProxyInfo(), "https://api.localhost:1/rest/");
    struct Case {
        // A function and not a finished object, so that each functionoid is built inside the loop,
        // after the counter was reset.
        std::function<std::unique_ptr<CAPIFunctionoid>()> make;
        const char* family;
    };
    const Case cases[] = {
        {[] { return std::make_unique<CSessionBasedFunctionoid>("key", funct_filegetinfo); }, "session"},
        {[] { return std::make_unique<CIDBasedFunctionoid>("key", "ab12cd", funct_logout); }, "id"},
        {[] { return std::make_unique<CContactBasedFunctionoid>("key", "a@b.localhost", funct_upload); },
         "contact"},
    };
    for (const Case& c : cases) {
        asserts = 0;
        // Invoked directly on the test's thread without a worker. The functionoid lives until the
        // end of this statement, and the result is kept by value.
        const ResultInfo result = (*c.make())(api);
        EXPECT_EQ(result.GetResult(), 402);
        // Zero here, unlike the -1 that a transfer gives when its file cannot be opened.
        EXPECT_EQ(result.GetHTTPStatus(), 0);
        EXPECT_EQ(result.GetMessage(), std::string("Error: trovel usage of the libparcelvia in the ") +
                                           c.family + " functionoid is incorrect (wrong enum?).");
        // Exactly one assertion for each wrong id, which is why the counter starts again at 0 for
        // each case.
        EXPECT_EQ(asserts, 1);
    }
    wxSetAssertHandler(previous);
}

// ---------------------------------------------------------------------------
// Proxy settings

TEST(ProxySettingsTest, FollowTheConfigurationKeys) {
    struct Case {
        const char* name;
        // Keys left out of a row are absent from the configuration, so the row also tests their
        // defaults.
        std::vector<std::pair<const char*, const char*>> keys;
        bool enabled;
        int32_t type;
        const char* address;
        bool auth;
        const char* credentials;
    };
    // "Yes" and the type names count only in exactly this spelling: "yes", "YES" and "http" leave
    // the setting off. A port is added only to a host, so a port alone gives an empty address
    // while the proxy stays enabled.
    const Case cases[] = {
        {"Off by default", {}, false, 0, "", false, ""},
        {"Lower-case yes",
         {{"ProxyEnabled", "yes"}, {"ProxyType", "HTTP"}, {"ProxyHost", "h"}},
         false,
         0,
         "",
         false,
         ""},
        {"Lower-case type",
         {{"ProxyEnabled", "Yes"}, {"ProxyType", "http"}, {"ProxyHost", "h"}},
         false,
         0,
         "",
         false,
         ""},
        {"HTTP host and port",
         {{"ProxyEnabled", "Yes"}, {"ProxyType", "HTTP"}, {"ProxyHost", "127.0.0.1"}, {"ProxyPort", "8888"}},
         true,
         1,
         "127.0.0.1:8888",
         false,
         ""},
        {"SOCKS4 host alone",
         {{"ProxyEnabled", "Yes"}, {"ProxyType", "SOCKS4"}, {"ProxyHost", "localhost"}},
         true,
         2,
         "localhost",
         false,
         ""},
        {"SOCKS5 port without host",
         {{"ProxyEnabled", "Yes"}, {"ProxyType", "SOCKS5"}, {"ProxyPort", "1080"}},
         true,
         3,
         "",
         false,
         ""},
        {"Empty credentials",
         {{"ProxyEnabled", "Yes"}, {"ProxyType", "HTTP"}, {"ProxyHost", "h"}, {"ProxyAuthEnabled", "Yes"}},
         true,
         1,
         "h",
         true,
         ":"},
        {"Credentials",
         {{"ProxyEnabled", "Yes"},
          {"ProxyType", "HTTP"},
          {"ProxyHost", "h"},
          {"ProxyAuthEnabled", "Yes"},
          {"ProxyUser", "me"},
          {"ProxyPasswd", "stored:p@ss"}},
         true,
         1,
         "h",
         true,
         "me:revealed(stored:p@ss)"},
        {"Credentials off",
         {{"ProxyEnabled", "Yes"},
          {"ProxyType", "HTTP"},
          {"ProxyHost", "h"},
          {"ProxyAuthEnabled", "YES"},
          {"ProxyUser", "me"},
          {"ProxyPasswd", "x"}},
         true,
         1,
         "h",
         false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new configuration held in memory for each row, so no key is carried over from the one
        // before.
        wxMemoryConfig config;
        for (const auto& key : c.keys) {
            config.Write(key.first, wxString(key.second));
        }
        int reveals = 0;
        // Wrapping the stored text shows in the credentials that the password really went through
        // this function. An empty one stays empty, which is why the row without user and password
        // expects just ":".
        const libpvapi::ProxyInfo proxy = ReadProxySettings(config, [&reveals](const std::string& stored) {
            ++reveals;
            return stored.empty() ? std::string() : "revealed(" + stored + ")";
        });
        EXPECT_EQ(proxy.enabled, c.enabled);
        EXPECT_EQ(proxy.type, c.type);
        EXPECT_EQ(proxy.address, c.address);
        EXPECT_EQ(proxy.use_auth, c.auth);
        EXPECT_EQ(proxy.credentials, c.credentials);
        // With authentication on, the password is revealed exactly once, even when it is empty;
        // with it off, the stored text is not touched at all.
        EXPECT_EQ(reveals, c.auth ? 1 : 0);
    }
}

TEST(CPVAPITest, AppliesTheProxyWithItsProtectedPasswordRevealed) {
    TempFolder home;
    // Must be set before the default key file is asked for, so that the key is made in the
    // temporary folder and the API later finds the same one.
    const pvtest::EnvironmentGuard environment("XDG_CONFIG_HOME", home.Path());
    const pvplatform::SecretStore store(pvplatform::SecretStore::DefaultKeyFile());
    std::string error;
    // The password contains ":" and "@", so it also shows that credentials are joined as they
    // stand: "me" and "s3cret:@x" give "me:s3cret:@x".
    const std::optional<std::string> stored = store.Protect("s3cret:@x", &error);
    ASSERT_TRUE(stored) << error;

    RecordingHost host;
    CPVAPI api("https://api.localhost:1/rest/", host);
    struct Case {
        std::string passwd;
        const char* credentials;
    };
    // A value that does not decrypt reads as an empty password, never as itself.
    for (const Case& c : {Case{*stored, "me:s3cret:@x"}, Case{"s3cret-in-clear", "me:"}}) {
        auto config = std::make_unique<wxMemoryConfig>();
        config->Write("ProxyEnabled", "Yes");
        config->Write("ProxyType", "SOCKS5");
        config->Write("ProxyHost", "127.0.0.1");
        config->Write("ProxyPort", "1080");
        config->Write("ProxyAuthEnabled", "Yes");
        config->Write("ProxyUser", "me");
        config->Write("ProxyPasswd", wxString::FromUTF8(c.passwd));
        // Set takes a raw pointer and returns the configuration that was current before, so
        // ownership is released here and the old one is held until it goes back.
        std::unique_ptr<wxConfigBase> previous(wxConfigBase::Set(config.release()));
        api.ApplyProxySettings();
        // The old configuration is put back before the checks. The test's own one comes back here
        // and is deleted at the end of each pass, when it is no longer the current one.
        std::unique_ptr<wxConfigBase> ours(wxConfigBase::Set(previous.release()));
        EXPECT_TRUE(api.GetProxy().enabled);
        EXPECT_EQ(api.GetProxy().type, libpvapi::PROXY_SOCKS5);
        EXPECT_EQ(api.GetProxy().address, "127.0.0.1:1080");
        // The value in clear text gives "me:", an empty password, and leaves the rest of the proxy
        // settings in force.
        EXPECT_EQ(api.GetProxy().credentials, c.credentials);
    }
}

TEST(CPVAPITest, CarriesTheUserAgentAndNoProxy) {
    RecordingHost host;
    // Nothing is sent to this address; the test reads only what the constructor has set.
    CPVAPI api("https://api.localhost:1/rest/", host);
    EXPECT_EQ(api.GetUserAgent(), "Parcelvia Trovel 1.6.3");
    EXPECT_EQ(api.GetURL(), "https://api.localhost:1/rest/");
    // The proxy stays off until ApplyProxySettings or SetProxy is called; constructing the object
    // alone does not turn it on.
    EXPECT_FALSE(api.GetProxy().enabled);
    EXPECT_FALSE(api.GetVersionText().empty());
}

}  // namespace

// The test program has its own main so that the run goes through RunWorkerTests, whose return
// value becomes the exit code.
int main(int argc, char** argv) {
    return RunWorkerTests(argc, argv);
}
