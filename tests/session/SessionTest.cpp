// The program's session without a display: a recording host in place of the
// windows, test calls run on real workers of a client object that never
// reaches the network. What a lost session does by its code and the
// re-logins made before it, where the call goes meanwhile, and under which key
// it runs again.

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "APIFunctionoid.h"
#include "OwnServices.h"
#include "PVAPI.h"
#include "PVAPIEvent.h"
#include "PVExitCode.h"
#include "PVSession.h"
#include "PVSessionHost.h"
#include "WorkerTestHost.h"

namespace {

// The windows as the session sees them: every call recorded in order.
class RecordingSessionHost : public PVSessionHost {
public:
    bool HasMainWindow() override { return true; }
    // Both flags go into the text, so a test can compare the exact call, as with
    // "OnLoginResult(false, true)".
    bool OnLoginResult(bool success, bool showError) override {
        Record(std::string("OnLoginResult(") + (success ? "true" : "false") + ", " +
               (showError ? "true" : "false") + ")");
        return loginWindowWaits;
    }
    // No login is started here. The returned flag alone tells the session whether a re-login got
    // under way; its outcome comes later, when a test hands in a LoginReply.
    bool DoAutomaticLogin(const wxString& user, const wxString& password) override {
        Record("DoAutomaticLogin(" + user.utf8_string() + ", " + password.utf8_string() + ")");
        return automaticLoginStarts;
    }
    void SetConnected(bool connected) override {
        Record(std::string("SetConnected(") + (connected ? "true" : "false") + ")");
    }
    void DeleteLoginDialog() override { Record("DeleteLoginDialog"); }
    void CloseMainWindow() override { Record("CloseMainWindow"); }
    void RequestClose() override { Record("RequestClose"); }
    // The caption is recorded before the text, as in "box:Session error:Login has failed.", and
    // wxOK is returned at once so that no test waits for a user.
    int ShowBox(const wxString& text, const wxString& caption, long, BoxParent) override {
        Record("box:" + caption.utf8_string() + ":" + text.utf8_string());
        return wxOK;
    }
    std::optional<wxString> AskPassword(const wxString&, const wxString&) override {
        Record("AskPassword");
        return std::nullopt;
    }
    void OpenWebAddress(const wxString& address) override { Record("open:" + address.utf8_string()); }
    PVTransferRows* GetTransferRows() override { return nullptr; }
    std::optional<int> GetActiveTransfers(bool) override { return std::nullopt; }
    void SaveQueue() override { Record("SaveQueue"); }
    // This call and the next two leave no entry in `calls`, so a test that compares the whole list
    // does not see them.
    bool ApplyBrowserResult(const CPVAPIEvent&) override { return false; }
    void ApplyFolderRecord(const CPVAPIEvent&, const libpvapi::FolderInfo&) override {}
    void ShowErrorList(const libpvapi::ErrorInfoList&, const wxString&, const wxString&) override {}
    void EndRemoteListing() override { Record("EndRemoteListing"); }
    void ResetRemoteListing() override { Record("ResetRemoteListing"); }
    void ComputerAction(int action) override { Record("ComputerAction(" + std::to_string(action) + ")"); }

    // Matches by prefix: "DoAutomaticLogin" is found with whatever arguments it had. It says
    // nothing about how often or in which order the calls came; tests that need this compare
    // `calls` itself.
    bool Called(const std::string& prefix) const {
        for (const std::string& call : calls) {
            if (call.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> calls;
    bool loginWindowWaits = true;
    // Set to false before a result is handed in, this makes the re-login fail to start.
    bool automaticLoginStarts = true;

private:
    void Record(const std::string& call) { calls.push_back(call); }
};

// A login's reply as its worker leaves it.
class LoginReply : public CAPIFunctionoid {
public:
    // The key given here is the one the session takes over from GetAuthInfo when the reply is
    // handled with code 0.
    explicit LoginReply(const std::string& key) {
        m_auth.session_key = key;
        m_auth.membership_ends = 1;
    }
    libpvapi::ResultInfo operator()(libpvapi::ServiceAPI&) override { return libpvapi::ResultInfo(); }
    // Marks the reply as a login's, so a session code on it counts as the login's own outcome and
    // starts no further login.
    int GetFunct() const override { return funct_login; }
    const libpvapi::AuthInfo* GetAuthInfo() const override { return &m_auth; }

private:
    libpvapi::AuthInfo m_auth;
};

// The outcome of a probe call that really runs on a worker. The lost session itself is not
// produced here: Result puts that code on the event.
libpvapi::ResultInfo Ok() {
    return libpvapi::ResultInfo(200, 0, "OK");
}

class SessionTest : public ::testing::Test {
protected:
    // The user and password set here are the ones a re-login must pass to the host, which
    // LostSessionTable checks word for word.
    SessionTest() {
        own.account.SetRunning(true);
        session.SetAPI(std::make_unique<CPVAPI>("https://api.localhost:1/rest/", workers));
        session.SetLoginUser("user@parcelvia.localhost");
        session.SetLoginPassword("secret");
    }
    // This body runs before the members are destroyed, so workers still running find the session,
    // the host and the probe in place while it waits.
    ~SessionTest() override {
        // Parked calls are freed with the session; the workers end first.
        EXPECT_TRUE(workers.WaitAllEnded()) << "a worker never ended";
    }

    // Writes the key straight into the account, past the session. No login reply is handled, so
    // the count of re-logins made in a row stays as it was; LoseSessionTimes depends on this.
    void HoldSession(const std::string& key) {
        libpvapi::AuthInfo auth;
        auth.session_key = key;
        own.account.SetAuthInfo(auth);
    }
    std::string Held() const { return own.account.GetSession(); }

    // A call that runs on a worker and says under which key it ran.
    std::unique_ptr<ProbeFunctionoid> Call(int callId, const std::string& key) {
        auto call = std::make_unique<ProbeFunctionoid>(probe, callId, [](ProbeFunctionoid&) { return Ok(); });
        // The call's key may differ from the one held: equal keys mean that its own session was
        // lost, a different one that the session has been renewed since.
        call->SetSession(key);
        return call;
    }
    // The call's result with `code`, handed to the session as the main
    // thread would; true when the session kept the call (it is parked or
    // runs again), which then is no longer the test's.
    template <typename Call>
    bool Result(std::unique_ptr<Call>& call, int code) {
        CPVAPIEvent event(wxEVT_PV_API_RESULT, -1);
        event.SetResult(code);
        event.SetMessage("Session expired");
        event.SetIsDownload(true);
        event.SetRequestURL("?method=test.call&session_key=***");
        // The event gets a bare pointer while the test still owns the call; who owns it afterwards
        // is settled by the answer of ProcessAPIResponse.
        event.SetResultFunct(call.get());
        // The answer is turned round: false from ProcessAPIResponse means that the session has
        // kept the call.
        const bool kept = !session.ProcessAPIResponse(event);
        if (kept) {
            // The session owns the call now, so the pointer is let go without deleting; otherwise
            // the call would be freed twice.
            static_cast<void>(call.release());
        }
        return kept;
    }
    // The session is lost under the key held `times` times, each renewed by
    // someone else than the session before the next.
    void LoseSessionTimes(int times) {
        // Each round starts a re-login that is never answered, so the count grows by one and one
        // more call stays parked. With `times` 2 the keys are "renewed0" and "renewed1", leaving a
        // count of 2 and two parked calls.
        for (int each = 0; each < times; ++each) {
            HoldSession("renewed" + std::to_string(each));
            auto call = Call(funct_filegetinfo, Held());
            ASSERT_TRUE(Result(call, pvsession::kSessionExpired));
        }
        // Forgets the logins of the preparation, which would otherwise satisfy a later check for
        // DoAutomaticLogin.
        host.calls.clear();
    }
    // Handles the results of every call that runs again; their keys, in order.
    std::vector<std::string> RunAgainUnder(size_t calls) {
        // Waits for one result per expected call before the keys are read, so the workers have
        // recorded them by then. If a result is missing, the test fails and the shorter list is
        // returned.
        for (size_t each = 0; each < calls; ++each) {
            std::unique_ptr<CPVAPIEvent> result = workers.WaitForEvent(wxEVT_PV_API_RESULT);
            if (!result) {
                ADD_FAILURE() << "no result of the call run again";
                break;
            }
            workers.Handle(*result, true);
        }
        return probe->Sessions();
    }

    OwnServices own;
    PVExitCode exitCode;
    RecordingSessionHost host;
    RecordingHost workers;
    // Declared after the services, the exit code, the host and the workers it uses, so that it is
    // built after them and destroyed before them.
    PVSession session{own.services, exitCode, host};
    // Shared with the calls, so it can still be asked about a call that has been destroyed.
    std::shared_ptr<CallProbe> probe = std::make_shared<CallProbe>();
};

// The session's codes against the re-logins made before: a re-login while
// fewer than three were made, the call parked for it; at three the call fails
// with the "Session error" box and nothing is tried again.
struct LostCase {
    const char* name;
    int code;
    int reloginsBefore;
    bool logsInAgain;
};

// GoogleTest finds this by the argument's namespace and shows the case's name in place of the
// struct's bytes.
void PrintTo(const LostCase& c, std::ostream* os) {
    *os << c.name;
}

class LostSessionTable : public SessionTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostSessionTable, LogsInAgainUntilTheThirdReloginThenGivesUp) {
    const LostCase& c = GetParam();
    LoseSessionTimes(c.reloginsBefore);
    // The same key as the call's below. With another one the call would count as made under an
    // older session and run again without a login.
    HoldSession("held");
    // The calls of LoseSessionTimes are still parked, so only the difference counts:
    // "expired_third" goes from 2 to 3, while "expired_after_three" stays at 3.
    const size_t parkedBefore = session.GetQueuedCallCount();
    auto call = Call(funct_filegetinfo, "held");
    const bool kept = Result(call, c.code);
    EXPECT_EQ(kept, c.logsInAgain);
    EXPECT_EQ(session.GetQueuedCallCount(), parkedBefore + (c.logsInAgain ? 1 : 0));
    EXPECT_EQ(host.Called("DoAutomaticLogin(user@parcelvia.localhost, secret)"), c.logsInAgain);
    EXPECT_EQ(session.GetFailedLoginCount(), c.reloginsBefore + (c.logsInAgain ? 1 : 0));
    // Starting a re-login clears the key, so that later lost calls wait for it; giving up leaves
    // the key in place.
    EXPECT_EQ(Held().empty(), c.logsInAgain);
    EXPECT_EQ(host.Called("box:Session error:Login has failed."), !c.logsInAgain);
    EXPECT_EQ(host.Called("SetConnected(false)"), !c.logsInAgain);
}

// The counts 0, 2 and 3 cover the first re-login, the last one allowed and the first refusal. The
// names become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, LostSessionTable,
    ::testing::Values(LostCase{"no_session_first", pvsession::kNoSession, 0, true},
                      LostCase{"invalid_first", pvsession::kSessionInvalid, 0, true},
                      LostCase{"expired_first", pvsession::kSessionExpired, 0, true},
                      LostCase{"expired_third", pvsession::kSessionExpired, 2, true},
                      LostCase{"no_session_after_three", pvsession::kNoSession, 3, false},
                      LostCase{"invalid_after_three", pvsession::kSessionInvalid, 3, false},
                      LostCase{"expired_after_three", pvsession::kSessionExpired, 3, false}),
    [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

TEST_F(SessionTest, ParkedCallsRunAgainUnderTheNewKeyOnceTheReloginIsAccepted) {
    HoldSession("lost");
    auto first = Call(funct_filegetinfo, "lost");
    auto second = Call(funct_checksession, "lost");
    ASSERT_TRUE(Result(first, pvsession::kSessionExpired));
    ASSERT_TRUE(session.IsReloginRunning());
    // No key now: the second waits for the re-login under way.
    ASSERT_TRUE(Result(second, pvsession::kSessionInvalid));
    // Two calls are parked but one login is counted, since the second call found a re-login under
    // way and started none.
    EXPECT_EQ(session.GetQueuedCallCount(), 2u);
    EXPECT_EQ(session.GetFailedLoginCount(), 1);
    auto login = std::make_unique<LoginReply>("renewed");
    // The login itself is not kept, but handling it stores the new key, sets the count back to 0
    // and sends the parked calls off to workers.
    EXPECT_FALSE(Result(login, 0));
    EXPECT_EQ(Held(), "renewed");
    EXPECT_EQ(session.GetQueuedCallCount(), 0u);
    EXPECT_EQ(session.GetFailedLoginCount(), 0);
    EXPECT_FALSE(session.IsReloginRunning());
    EXPECT_EQ(RunAgainUnder(2), (std::vector<std::string>{"renewed", "renewed"}));
}

TEST_F(SessionTest, ACallMadeUnderAnOlderKeyRunsAgainAtOnceWithoutALogin) {
    HoldSession("current");
    auto call = Call(funct_filegetinfo, "older");
    EXPECT_TRUE(Result(call, pvsession::kSessionExpired));
    EXPECT_EQ(session.GetQueuedCallCount(), 0u);
    EXPECT_FALSE(host.Called("DoAutomaticLogin"));
    EXPECT_EQ(session.GetFailedLoginCount(), 0);
    EXPECT_EQ(RunAgainUnder(1), std::vector<std::string>{"current"});
}

TEST_F(SessionTest, WithoutAKeyOrAReloginACallFailsAndABrowserListingIsReset) {
    auto file = Call(funct_filegetinfo, "gone");
    EXPECT_FALSE(Result(file, pvsession::kSessionExpired));
    auto listing = Call(funct_getsharedfoldercontents, "gone");
    EXPECT_FALSE(Result(listing, pvsession::kSessionExpired));
    EXPECT_EQ(session.GetQueuedCallCount(), 0u);
    EXPECT_FALSE(host.Called("DoAutomaticLogin"));
    // The whole list is compared: the single entry is the listing's reset, and neither failure
    // opens a box or starts a login.
    EXPECT_EQ(host.calls, std::vector<std::string>{"ResetRemoteListing"});
}

TEST_F(SessionTest, ABrowserListingRenewsTheSessionButIsNotParked) {
    HoldSession("held");
    auto listing = Call(funct_getfoldercontents, "held");
    // Not kept although a re-login starts, so the listing remains the test's to free.
    EXPECT_FALSE(Result(listing, pvsession::kSessionExpired));
    EXPECT_EQ(session.GetQueuedCallCount(), 0u);
    EXPECT_TRUE(host.Called("DoAutomaticLogin"));
    EXPECT_TRUE(host.Called("EndRemoteListing"));
}

TEST_F(SessionTest, ALoginAnsweredWithASessionCodeIsNeverTriedAgain) {
    HoldSession("held");
    auto login = std::make_unique<LoginReply>("unused");
    EXPECT_FALSE(Result(login, pvsession::kSessionExpired));
    EXPECT_EQ(host.calls, std::vector<std::string>{"OnLoginResult(false, true)"});
    EXPECT_EQ(session.GetFailedLoginCount(), 0);
}

TEST_F(SessionTest, AReloginThatCannotStartDropsEveryParkedCall) {
    HoldSession("lost");
    auto waiting = Call(funct_filegetinfo, "lost");
    ASSERT_TRUE(Result(waiting, pvsession::kSessionExpired));
    // A fresh key makes the next loss one of the call's own session, which asks for another login.
    // With the key still empty the call would just be parked behind the first re-login.
    HoldSession("lost again");
    host.automaticLoginStarts = false;
    auto call = Call(funct_filegetinfo, "lost again");
    EXPECT_FALSE(Result(call, pvsession::kSessionExpired));
    EXPECT_EQ(session.GetQueuedCallCount(), 0u);
    EXPECT_FALSE(session.IsReloginRunning());
}

TEST_F(SessionTest, ParkedCallsOfAnotherAccountAreDroppedAtItsLogin) {
    HoldSession("lost");
    auto call = Call(funct_filegetinfo, "lost");
    ASSERT_TRUE(Result(call, pvsession::kSessionExpired));
    // The user changes while the call is parked for the first account, so the login accepted below
    // belongs to someone else and the call must not run under that key.
    session.SetLoginUser("another@parcelvia.localhost");
    auto login = std::make_unique<LoginReply>("another's");
    EXPECT_FALSE(Result(login, 0));
    EXPECT_EQ(Held(), "another's");
    EXPECT_EQ(session.GetQueuedCallCount(), 0u);
    // Destroyed with no run counted: the call was dropped, not started under the other account's
    // key.
    EXPECT_TRUE(probe->IsDestroyed());
    EXPECT_EQ(probe->Calls(), 0);
}

}  // namespace

int main(int argc, char** argv) {
    return RunWorkerTests(argc, argv);
}
