// The rule for a lost session as a table: a result's code, the re-logins
// already made in a row, the session held and how the call takes a lost
// session give the next step: log in again, give up, run again under a newer
// session, wait for a login under way, or leave the result as it stands.

#include <gtest/gtest.h>

#include <string>

#include "APIFunctionoid.h"
#include "PVSessionRules.h"

namespace {

using pvsession::CallKind;
using pvsession::LostSessionStep;

const char* Name(LostSessionStep step) {
    switch (step) {
        case LostSessionStep::NotLost:
            return "NotLost";
        case LostSessionStep::RunAgain:
            return "RunAgain";
        case LostSessionStep::LogInAgain:
            return "LogInAgain";
        case LostSessionStep::WaitForLogin:
            return "WaitForLogin";
        case LostSessionStep::GiveUp:
            return "GiveUp";
        case LostSessionStep::NotRetried:
            return "NotRetried";
    }
    return "?";
}

// The session held: the call's own, a newer one, or none.
enum class Held { Own, Newer, None };

struct StepCase {
    const char* name;
    int code;
    int relogins;
    Held held;
    bool loginUnderWay;
    CallKind kind;
    LostSessionStep step;
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class LostSessionSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(LostSessionSteps, FollowTheCodeTheAttemptsAndTheSessionHeld) {
    const StepCase& c = GetParam();
    pvsession::LostSessionCase lost;
    lost.code = c.code;
    lost.kind = c.kind;
    lost.relogins = c.relogins;
    lost.sessionHeld = c.held != Held::None;
    lost.ownSession = c.held == Held::Own;
    lost.loginUnderWay = c.loginUnderWay;
    EXPECT_STREQ(Name(pvsession::NextStep(lost)), Name(c.step));
}

constexpr CallKind kAgain = CallKind::Again;
constexpr CallKind kOnce = CallKind::Once;
constexpr CallKind kSessionCall = CallKind::SessionCall;

INSTANTIATE_TEST_SUITE_P(
    Table, LostSessionSteps,
    ::testing::Values(
        // Codes that are no lost session, whatever else holds.
        StepCase{"success", 0, 0, Held::Own, false, kAgain, LostSessionStep::NotLost},
        StepCase{"wrong_password", 2, 0, Held::Own, false, kAgain, LostSessionStep::NotLost},
        StepCase{"neighbour_of_the_codes", 5, 0, Held::Own, false, kAgain, LostSessionStep::NotLost},
        StepCase{"folder_error", 10, 3, Held::Own, false, kAgain, LostSessionStep::NotLost},
        StepCase{"network_failure", 403, 0, Held::None, true, kAgain, LostSessionStep::NotLost},
        StepCase{"login_refused", 4, 0, Held::None, false, kSessionCall, LostSessionStep::NotLost},
        // The three session codes, under the call's own session.
        StepCase{"no_session", 3, 0, Held::Own, false, kAgain, LostSessionStep::LogInAgain},
        StepCase{"session_invalid", 6, 0, Held::Own, false, kAgain, LostSessionStep::LogInAgain},
        StepCase{"session_expired", 7, 0, Held::Own, false, kAgain, LostSessionStep::LogInAgain},
        // The re-logins already made in a row.
        StepCase{"second_relogin", 7, 1, Held::Own, false, kAgain, LostSessionStep::LogInAgain},
        StepCase{"third_relogin", 6, 2, Held::Own, false, kAgain, LostSessionStep::LogInAgain},
        StepCase{"limit_reached", 7, 3, Held::Own, false, kAgain, LostSessionStep::GiveUp},
        StepCase{"beyond_the_limit", 3, 7, Held::Own, false, kAgain, LostSessionStep::GiveUp},
        StepCase{"limit_without_a_session", 7, 3, Held::None, true, kAgain, LostSessionStep::GiveUp},
        // A newer session than the call's costs no login, at the limit too.
        StepCase{"newer_session", 7, 0, Held::Newer, false, kAgain, LostSessionStep::RunAgain},
        StepCase{"newer_session_at_the_limit", 6, 3, Held::Newer, false, kAgain, LostSessionStep::RunAgain},
        // No session held: the call waits for a login under way, or fails.
        StepCase{"login_under_way", 7, 1, Held::None, true, kAgain, LostSessionStep::WaitForLogin},
        StepCase{"no_login_under_way", 3, 0, Held::None, false, kAgain, LostSessionStep::NotRetried},
        // A browser's listing renews the session but does not wait for it.
        StepCase{"listing_renews", 7, 0, Held::Own, false, kOnce, LostSessionStep::LogInAgain},
        StepCase{"listing_newer_session", 7, 0, Held::Newer, false, kOnce, LostSessionStep::RunAgain},
        StepCase{"listing_at_the_limit", 7, 3, Held::Own, false, kOnce, LostSessionStep::GiveUp},
        StepCase{"listing_waits_for_nothing", 7, 1, Held::None, true, kOnce, LostSessionStep::NotRetried},
        // A login's or logout's lost session is its own outcome.
        StepCase{"login_own_session", 7, 0, Held::Own, false, kSessionCall, LostSessionStep::NotRetried},
        StepCase{"login_newer_session", 3, 0, Held::Newer, false, kSessionCall, LostSessionStep::NotRetried},
        StepCase{"login_at_the_limit", 6, 3, Held::Own, false, kSessionCall, LostSessionStep::NotRetried},
        StepCase{"login_while_another_runs", 7, 0, Held::None, true, kSessionCall,
                 LostSessionStep::NotRetried}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

struct KindCase {
    const char* name;
    int callId;
    bool forTransfer;
    CallKind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class CallKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(CallKinds, SayWhetherTheCallRunsAgain) {
    const KindCase& c = GetParam();
    EXPECT_EQ(static_cast<int>(pvsession::KindOfCall(c.callId, c.forTransfer)), static_cast<int>(c.kind));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallKinds,
    ::testing::Values(KindCase{"login", funct_login, false, kSessionCall},
                      KindCase{"logout", funct_logout, false, kSessionCall},
                      KindCase{"browser_listing", funct_getfoldercontents, false, kOnce},
                      KindCase{"transfer_listing", funct_getfoldercontents, true, kAgain},
                      KindCase{"shared_listing", funct_getsharedfoldercontents, false, kAgain},
                      KindCase{"file_information", funct_filegetinfo, false, kAgain},
                      KindCase{"account_figures", funct_checksession, false, kAgain},
                      KindCase{"download_information", funct_downloadgetinfo, true, kAgain},
                      KindCase{"download_part", funct_download, true, kAgain}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// The renewal counts its own re-logins and compares the keys itself.
TEST(SessionRenewal, GivesUpAfterThreeReloginsInARowAndStartsAfreshOnceRenewed) {
    pvsession::Renewal renewal;
    for (int attempt = 0; attempt < pvsession::kMostRelogins; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_STREQ(Name(renewal.NextStep(pvsession::kSessionExpired, kAgain, "key", "key", false)),
                     "LogInAgain");
        renewal.LoginStarted();
    }
    EXPECT_EQ(renewal.Relogins(), 3);
    EXPECT_STREQ(Name(renewal.NextStep(pvsession::kSessionExpired, kAgain, "key", "key", false)), "GiveUp");
    EXPECT_STREQ(Name(renewal.NextStep(pvsession::kSessionExpired, kAgain, "old", "key", false)), "RunAgain");
    renewal.Renewed();
    EXPECT_EQ(renewal.Relogins(), 0);
    EXPECT_STREQ(Name(renewal.NextStep(pvsession::kNoSession, kAgain, "key", "key", false)), "LogInAgain");
}

TEST(SessionRenewal, AnEmptyKeyIsNoSessionHeld) {
    const pvsession::Renewal renewal;
    EXPECT_STREQ(Name(renewal.NextStep(pvsession::kSessionInvalid, kAgain, "", "", false)), "NotRetried");
    EXPECT_STREQ(Name(renewal.NextStep(pvsession::kSessionInvalid, kAgain, "old", "", true)), "WaitForLogin");
}

}  // namespace
