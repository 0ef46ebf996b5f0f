// A lost session against the local service: the automatic re-login, the
// calls parked meanwhile, logins that no longer count, and logouts.

#include "DispatchFixture.h"
#include "WxText.h"

namespace dispatchtest {
namespace {

// Reads the key the program holds at this moment, or an empty string while it is logged out.
// Expiring a session at the service does not change it: the program keeps the dead key until a
// failed reply is dispatched, so tests can still send calls with it.
std::string Key() {
    return DispatchTest::App().GetServices().account.IsLoggedIn()
               ? DispatchTest::App().GetServices().account.GetAuthInfo().session_key
               : std::string();
}

// Flushes first, because settings written through wxConfig may still be only in memory and a
// comparison of the file would miss them.
std::string ConfigFile() {
    wxConfigBase::Get()->Flush();
    return pvtest::ReadFileBytes(DispatchTest::App().folder.File("pvgui_app.ini"));
}

// The ids asked for with files.getInfo in the session of that number.
std::vector<std::string> FileInfoIds(DispatchTest& test, int session) {
    std::vector<std::string> ids;
    for (const pvlocal::RecordedRequest& request : test.Service().Requests()) {
        if (request.Param("method") == "files.getInfo" && request.session_number == session) {
            ids.push_back(request.Param("file_id"));
        }
    }
    // Calls may reach the service in any order, so the ids are sorted to compare with a fixed
    // list. Duplicates stay in, which makes a call that was sent twice fail the comparison.
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(DispatchTest, CallsOnAnExpiredKeyRunAgainUnderTheNewSessionAfterOneLogin) {
    LogIn();
    const std::string settingsBefore = ConfigFile();
    // Takes the first login out of the record, so the single auth.login counted below is the
    // re-login. Session numbers run on regardless: the first login is session 1, the re-login
    // session 2.
    Service().ClearRequests();
    Service().ExpireAllSessions();
    // All three calls leave with the same expired key before the event loop runs again, so three
    // failures have to share one re-login.
    for (const char* id : {"id1", "id2", "id3"}) {
        DispatchTest::App().GetAPI()->FilesGetInfo(Key(), id);
    }
    ASSERT_TRUE(RunUntil([&] { return FileInfoIds(*this, 2).size() == 3; }));
    // Waiting for the third repeated call is not enough for the counts below; a surplus login or
    // repeat could still be on its way.
    ASSERT_TRUE(Settle());
    EXPECT_EQ(CountMethod("auth.login"), 1);
    EXPECT_EQ(FileInfoIds(*this, 1), (std::vector<std::string>{"id1", "id2", "id3"}));
    EXPECT_EQ(FileInfoIds(*this, 2), (std::vector<std::string>{"id1", "id2", "id3"}));
    EXPECT_TRUE(DispatchTest::App().GetServices().account.IsLoggedIn());
    EXPECT_EQ(DispatchTest::App().Session().GetQueuedCallCount(), 0u);
    EXPECT_FALSE(BoxShown("Login has failed"));
    // The re-login used the session's own account from memory and wrote nothing.
    EXPECT_EQ(ConfigFile(), settingsBefore);
    EXPECT_FALSE(Contains(LogText(), Key()));
}

TEST_F(DispatchTest, TheReloginKeepsToTheLostSessionsAccount) {
    Service().AddAccount("second@parcelvia.localhost", "second-pw");
    LogIn();
    // The settings name another account meanwhile (the preferences, say).
    StoreAccount("second@parcelvia.localhost", "second-pw");
    wxConfigBase::Get()->Write("SavePassword", "No");
    Service().ClearRequests();
    Service().ExpireAllSessions();
    DispatchTest::App().GetAPI()->FilesGetInfo(Key(), "id1");
    ASSERT_TRUE(RunUntil([&] { return FileInfoIds(*this, 2).size() == 1; }));
    ASSERT_TRUE(Settle());
    // The loop alone would pass with no login recorded; the wait for a call under session 2 above
    // is what proves that a re-login took place.
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        if (request.Param("method") == "auth.login") {
            EXPECT_EQ(request.Param("user_name"), kEmail);
        }
    }
}

TEST_F(DispatchTest, AFailureWithAnOutdatedKeyRunsAgainWithoutALogin) {
    LogIn();
    Service().ClearRequests();
    // This login goes to the service without the program taking over its key. The program still
    // holds session 1, which stays valid because only the outdated session is expired.
    const std::string outdated = LoginSessionKey();  // session 2, then ended
    Service().ExpireSession(outdated);
    DispatchTest::App().GetAPI()->FilesGetInfo(outdated, "old1");
    ASSERT_TRUE(RunUntil([&] { return FileInfoIds(*this, 1).size() == 1; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(CountMethod("auth.login"), 1);  // the outdated key's own login only
    // The failed first attempt is recorded under session 2, and the repeat awaited above under
    // session 1, the one the program held throughout.
    EXPECT_EQ(FileInfoIds(*this, 2), std::vector<std::string>{"old1"});
    EXPECT_TRUE(Contains(NewLog(), "doesn't match current key"));
    EXPECT_FALSE(Contains(LogText(), outdated));
}

// Each accepted re-login starts the count of automatic re-logins afresh: a
// session lost again and again is renewed every time, and the saved queue is
// not listed a second time by any renewal.
TEST_F(DispatchTest, EverySessionLostAfterAnAcceptedReloginIsRenewedAgain) {
    LogIn();
    // Forgets the calls made by the first login, so that the list:Populate count at the end covers
    // the renewals alone.
    Calls().clear();
    for (int expiry = 1; expiry <= 4; ++expiry) {
        SCOPED_TRACE(expiry);
        Service().ExpireAllSessions();
        const std::string id = "again" + std::to_string(expiry);
        DispatchTest::App().GetAPI()->FilesGetInfo(Key(), id);
        // The first login is session 1 and each renewal adds one: in the third round, "again3"
        // must arrive under session 4, with four logins counted in all.
        ASSERT_TRUE(RunUntil([&] { return FileInfoIds(*this, 1 + expiry) == std::vector<std::string>{id}; }))
            << NewLog();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(CountMethod("auth.login"), 1 + expiry);
        EXPECT_TRUE(DispatchTest::App().GetServices().account.IsLoggedIn());
        EXPECT_EQ(DispatchTest::App().GetFailedLoginCount(), 0);
        EXPECT_FALSE(BoxShown("Login has failed"));
        EXPECT_TRUE(frame->IsConnected());
    }
    EXPECT_FALSE(Contains(ActivityLog(), "Too many automatic failed logins"));
    EXPECT_EQ(CountCalls("list:Populate"), 0);
}

TEST_F(DispatchTest, ACancelledLoginsLateReplyIsDroppedAndTheNewOneApplied) {
    Service().AddAccount("second@parcelvia.localhost", "second-pw");
    StoreAccount(kEmail, kPassword);
    pvlocal::RequestMatch login;
    login.rest_method = "auth.login";
    Service().Faults().StallNext(1, login);
    ASSERT_TRUE(frame->DoDefaultLogin(false));
    // The cancel must hit a login that has already reached the service; cancelled earlier, there
    // might be no late reply to drop.
    ASSERT_TRUE(Service().Faults().WaitForStalls(1, std::chrono::seconds(30)));
    DispatchTest::App().CancelLoginThread();
    // The login dialog opens again after the cancel: leave it.
    ASSERT_TRUE(RunUntil([&] {
        return DispatchTest::App().GetServices().dialogs.Count() == 0 && frame->GetLoginFrame() == nullptr;
    }));
    StoreAccount("second@parcelvia.localhost", "second-pw");
    wxConfigBase::Get()->Write("LastUserName", "second@parcelvia.localhost");
    ASSERT_TRUE(frame->DoDefaultLogin(false));
    // Only one login is stalled, so the second completes while the first is still held. Releasing
    // the stall after this point makes the cancelled login's reply the later of the two.
    ASSERT_TRUE(RunUntil([&] { return DispatchTest::App().GetServices().account.IsLoggedIn(); }));
    Service().Faults().ReleaseStalls();
    ASSERT_TRUE(Settle());
    // Whatever came last, the session held is the second account's.
    DispatchTest::App().GetAPI()->CheckSession(Key());
    ASSERT_TRUE(Settle());
    const auto requests = Service().Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Param("method"), "auth.checkSession");
    EXPECT_EQ(requests.back().session_account, "second@parcelvia.localhost");
    EXPECT_TRUE(Contains(NewLog(), "Ignored result of already cancelled login attempt"));
}

TEST_F(DispatchTest, ALoginAnsweredWithASessionCodeEndsInTheLoginWindow) {
    StoreAccount(kEmail, kPassword);
    pvlocal::RequestMatch login;
    login.rest_method = "auth.login";
    // The reply is a well-formed HTTP 200 whose body reports failure code 7. On an ordinary call a
    // lost session leads to a re-login; on the login itself that would start another login, so the
    // checks below want one auth.login, no re-login running and nothing parked.
    Service().Faults().AnswerNext(
        200,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<result status=\"fail\"><error "
        "code=\"7\" text=\"Session expired\"/></result>",
        "text/xml; charset=utf-8", 1, login);
    ASSERT_TRUE(frame->DoDefaultLogin(false));
    ASSERT_TRUE(RunUntil([&] { return frame->GetLoginFrame() == nullptr; }));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(BoxShown("Authentication failure."));
    EXPECT_FALSE(App().GetServices().account.IsLoggedIn());
    EXPECT_FALSE(App().Session().IsReloginRunning());
    EXPECT_EQ(App().Session().GetQueuedCallCount(), 0u);
    EXPECT_EQ(CountMethod("auth.login"), 1);
}

TEST_F(DispatchTest, NothingOfAUserRunsUnderTheNextUsersSession) {
    Service().AddAccount("second@parcelvia.localhost", "second-pw");
    LogIn();
    Service().ExpireAllSessions();
    pvlocal::RequestMatch info;
    info.rest_method = "files.getInfo";
    // Holds both files.getInfo calls but lets the logout through, so two failures for the first
    // user are still outstanding when that user logs out.
    Service().Faults().StallNext(2, info);
    const std::string first = Key();
    DispatchTest::App().GetAPI()->FilesGetInfo(first, "mine1");
    DispatchTest::App().GetAPI()->Logout(first);
    DispatchTest::App().GetAPI()->FilesGetInfo(first, "mine2");
    ASSERT_TRUE(Service().Faults().WaitForStalls(2, std::chrono::seconds(30)));
    DispatchTest::App().Logout();
    frame->SetConnected(false);
    Service().Faults().ReleaseStalls();
    // The late failures must be dispatched before the second user logs in, while there is no
    // session to repeat them under. Anything wrongly parked here would show up later under the
    // second account.
    ASSERT_TRUE(Settle());
    wxConfigBase::Get()->Write("LastUserName", "second@parcelvia.localhost");
    LogIn("second@parcelvia.localhost", "second-pw");
    ASSERT_TRUE(Settle());
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        if (request.session_account == "second@parcelvia.localhost") {
            EXPECT_NE(request.Param("method"), "files.getInfo");
            EXPECT_NE(request.Param("method"), "auth.logout");
        }
    }
    EXPECT_EQ(DispatchTest::App().Session().GetQueuedCallCount(), 0u);
}

TEST_F(DispatchTest, ATransferFinishingDuringAHeldReloginFinishesAndAsksForFiguresUnderTheNewKey) {
    LogIn();
    const std::string path = Temp().File("done.txt");
    pvtest::WriteFileBytes(path, "uploaded");
    CPVFileTransfer* upload = list->Add(Upload(path)).get();
    pvlocal::RequestMatch login;
    login.rest_method = "auth.login";
    Service().Faults().StallNext(1, login);
    Service().ExpireAllSessions();
    DispatchTest::App().GetAPI()->FilesGetInfo(Key(), "lost");
    // Polls with a zero wait because the re-login starts only when the event loop dispatches the
    // failed reply; blocking here would keep that from happening.
    ASSERT_TRUE(RunUntil([&] { return Service().Faults().WaitForStalls(1, std::chrono::milliseconds(0)); }))
        << NewLog();
    ASSERT_TRUE(RunUntil([&] {
        return !DispatchTest::App().GetServices().account.IsLoggedIn() &&
               DispatchTest::App().Session().IsReloginRunning();
    }));
    // Drops the failed attempt of "lost" under session 1, so the counts below start from zero.
    Service().ClearRequests();
    // The upload's worker reports while no key is held.
    FakeCall call(funct_upload);
    // Dispatches a made-up success directly instead of running a worker, which fixes the moment it
    // arrives: during the held re-login. It names the file up1 but leaves both remaining figures
    // empty.
    CPVAPIEvent event = ResultEvent(call, 0, "file_id=up1\nbandwidth_left=\ndiskspace_left=\n", 200, upload);
    event.SetIsDownload(false);
    DispatchTest::App().ProcessAPIResult(event);
    EXPECT_TRUE(upload->IsFinished(false)) << pvtest::Utf8(upload->GetStatus());
    EXPECT_TRUE(Called("list:StartNextTransfer(upload)"));
    EXPECT_TRUE(Contains(ActivityLog(), "Finished uploading file: " + path));
    // The transfer finishes at once, but its follow-up calls need a key and have to wait for the
    // re-login.
    EXPECT_EQ(CountMethod("files.getInfo") + CountMethod("auth.checkSession"), 0);
    Service().Faults().ReleaseStalls();
    ASSERT_TRUE(RunUntil([&] { return CountMethod("auth.checkSession") == 1; })) << NewLog();
    ASSERT_TRUE(Settle());
    int renewed = 0;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        if (request.Param("method") == "auth.checkSession") {
            renewed = request.session_number;
        }
    }
    // The start value 0 and the lost session 1 both fail this check, so the figures must have been
    // asked for under a renewed session.
    EXPECT_GT(renewed, 1);
    // The parked call and the finished upload's own query both run once, under the same session as
    // the check.
    EXPECT_EQ(FileInfoIds(*this, renewed), (std::vector<std::string>{"lost", "up1"}));
}

}  // namespace
}  // namespace dispatchtest
