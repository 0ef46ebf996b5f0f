// Login, session check, logout and the one-time session renewal against the local service.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ClientFixture.h"

namespace {

using libpvapi::AuthInfo;
using libpvapi::ResultInfo;

// Runs the client's session calls against the local service and compares the result code, the
// record the caller passed in and the queries the service saw. Auth gets a fresh client from the
// fixture for each test, and Renew adds a credentials callback. A renewal starts at a folder
// request that meets an expired session, goes through SupplyCredentials and a new login, and ends
// with the same request sent again. The callback keeps its state in one global, which Renew resets
// before each of its tests. The renewal tests clear the service's request list after their set-up
// login, so that login is not counted.
class Auth : public pvtest::ClientTest {};

// Searching backwards from position 0 can match only at the start, so this is a prefix test that
// does not scan the whole query. "?method=auth.login&..." counts for "?method=auth.login", while a
// query with that text further in does not.
std::size_t CountStarting(const std::vector<std::string>& queries, const std::string& prefix) {
    return static_cast<std::size_t>(std::count_if(
        queries.begin(), queries.end(), [&](const std::string& q) { return q.rfind(prefix, 0) == 0; }));
}

TEST_F(Auth, LoginWithTheDigestFillsTheRecord) {
    // The account is changed before the login so that the reply has to carry these figures.
    // 6000000000 and 4102444800 are both above 2147483647, so a signed 32-bit read anywhere on the
    // way would spoil them.
    Service().WithModel([](pvlocal::ServiceModel& model) {
        pvlocal::Account* account = model.FindAccount(kEmail);
        account->diskspace_used = 6000000000LL;
        account->membership_ends = 4102444800LL;
        account->capable_folders = false;
        return 0;
    });
    AuthInfo auth;
    const ResultInfo result = Api().AuthLogin(ApiKey(), kEmail, kPassword, kAppVersion, &auth);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    EXPECT_EQ(auth.session_key.size(), 40u);
    EXPECT_EQ(auth.email, kEmail);
    EXPECT_EQ(auth.membership_type, "pro");
    EXPECT_EQ(auth.membership_ends, 4102444800LL) << "times read as 64-bit";
    EXPECT_TRUE(auth.capable_upload);
    EXPECT_FALSE(auth.capable_folders);
    EXPECT_EQ(auth.session_info.diskspace_used, 6000000000LL);
    // The LL on the first factor makes the whole product 64-bit: 107374182400 would overflow an
    // int.
    EXPECT_EQ(auth.session_info.bandwidth_left, 100LL * 1024 * 1024 * 1024);
    // The key never shows in what the result keeps.
    EXPECT_EQ(result.GetMessage().find(auth.session_key), std::string::npos);
    EXPECT_EQ(result.GetLog().find(auth.session_key), std::string::npos);
    EXPECT_EQ(result.GetLog().find(kPassword), std::string::npos);
}

TEST_F(Auth, WrongPasswordFailsAndLeavesTheRecord) {
    AuthInfo auth;
    // A marker value: if the failed login cleared or filled the record, the last check would see
    // it change.
    auth.session_key = "previous";
    const ResultInfo result = Api().AuthLogin(ApiKey(), kEmail, "wrong", kAppVersion, &auth);
    EXPECT_EQ(result.GetResult(), 5);
    EXPECT_EQ(result.GetMessage(), "Invalid user name or password");
    EXPECT_EQ(auth.session_key, "previous");
}

TEST_F(Auth, FailedTokenRequestSendsNoLogin) {
    AuthInfo auth;
    auth.email = "unchanged";
    const ResultInfo result = Api().AuthLogin("WRONGKEY00", kEmail, kPassword, kAppVersion, &auth);
    EXPECT_EQ(result.GetResult(), 4);
    // The stored request is still the token request, which shows that the call stopped there. The
    // count of one query below confirms it from the service's side.
    EXPECT_EQ(result.GetRequest().rfind("?method=auth.createToken", 0), 0u);
    EXPECT_EQ(RestQueries().size(), 1u);
    EXPECT_EQ(auth.email, "unchanged");
}

TEST_F(Auth, ALostLoginReplyIsRetriedWithANewToken) {
    // The service takes the login (and spends its token) but the reply never arrives whole.
    Service().Faults().CutAfterBytes(10, 1, {"", "", "", "auth.login"});
    const AuthInfo auth = Login();
    EXPECT_EQ(auth.session_key.size(), 40u);
    const auto queries = RestQueries();
    // Two of each, because the first token was spent by the login whose reply was lost. A retry
    // that sent only the login again would show one token request here.
    EXPECT_EQ(CountStarting(queries, "?method=auth.createToken"), 2u);
    EXPECT_EQ(CountStarting(queries, "?method=auth.login"), 2u);
}

TEST_F(Auth, ALoginReplyWithoutASessionKeyFailsWithItsReason) {
    Service().Faults().AnswerNext(200,
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<result status=\"ok\">"
                                  "<email>a@b.c</email></result>",
                                  "text/xml", 1, {"", "", "", "auth.login"});
    AuthInfo auth;
    auth.email = "unchanged";
    const ResultInfo result = Api().AuthLogin(ApiKey(), kEmail, kPassword, kAppVersion, &auth);
    EXPECT_EQ(result.GetResult(), libpvapi::LIBPVAPI_ERR_XML);
    EXPECT_EQ(result.GetMessage(), "The login reply holds no session key");
    EXPECT_EQ(auth.email, "unchanged");
}

TEST_F(Auth, AnEndpointThatIsNotHttpsIsRefusedBeforeAnythingIsSent) {
    // Cutting off the five letters of "https" leaves "://" and the rest, so each scheme can be put
    // in front. The empty scheme gives an address that begins with "://".
    const std::string rest = Endpoint().substr(std::string("https").size());  // "://api.localhost:N/rest/"
    for (const std::string scheme : {"http", "HTTP", "ftp", ""}) {
        SCOPED_TRACE(scheme);
        libpvapi::ServiceAPI api("pvtest", libpvapi::ProxyInfo(), scheme + rest);
        // This client is built by hand, so it lacks the CA setting that the fixture gives its own
        // client.
        api.SetCAFile(CaFile());
        AuthInfo auth;
        const ResultInfo result = api.AuthLogin(ApiKey(), kEmail, kPassword, kAppVersion, &auth);
        EXPECT_EQ(result.GetResult(), libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT);
        EXPECT_EQ(result.GetMessage(), "The service endpoint must be an https address: " + scheme + rest);
        EXPECT_TRUE(auth.session_key.empty());
    }
    // Has to come before the login below, which does reach the service and would fill the request
    // list.
    EXPECT_TRUE(Service().Requests().empty());
    // The counterpart of the refused "HTTP": the scheme is compared without regard to case, so
    // "HTTPS" logs in normally.
    libpvapi::ServiceAPI upper("pvtest", libpvapi::ProxyInfo(), "HTTPS" + rest);
    upper.SetCAFile(CaFile());
    AuthInfo auth;
    EXPECT_EQ(upper.AuthLogin(ApiKey(), kEmail, kPassword, kAppVersion, &auth).GetResult(), 0);
}

TEST_F(Auth, CheckSessionReadsTheFigures) {
    const AuthInfo auth = Login();
    Service().WithModel([](pvlocal::ServiceModel& model) {
        pvlocal::Account* account = model.FindAccount(kEmail);
        // A negative figure must keep its sign through the reply and the parsing; it may not turn
        // into zero or a huge number.
        account->bandwidth_left = -1;
        account->diskspace_left = 9000000000LL;
        account->points = 12;
        return 0;
    });
    libpvapi::SessionInfo session;
    const ResultInfo result = Api().AuthCheckSession(auth.session_key, &session);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    EXPECT_EQ(session.session, "active");
    EXPECT_EQ(session.bandwidth_left, -1);
    EXPECT_EQ(session.diskspace_left, 9000000000LL);
    EXPECT_EQ(session.points, 12);

    // An empty key and an unknown key are different errors: 3 for the empty one, 6 for one the
    // service does not know.
    EXPECT_EQ(Api().AuthCheckSession("", &session).GetResult(), 3);
    EXPECT_EQ(Api().AuthCheckSession("unknown", &session).GetResult(), 6);
}

// Leaves its outputs untouched and returns false. The logout test needs it only as a callback
// pointer that is not null.
bool NoCredentials(std::string*, std::string*, std::string*, std::string*, AuthInfo**) {
    return false;
}

TEST_F(Auth, LogoutEndsTheSessionAndDropsTheRenewalEvenWhenItFails) {
    const AuthInfo auth = Login();
    Api().SetAuthCallback(NoCredentials);
    // The failing logout comes first, while the callback is still installed. After a successful
    // one, the null check below would say nothing about the failure case.
    EXPECT_EQ(Api().AuthLogout("not-a-session").GetResult(), 6);
    EXPECT_EQ(Api().GetAuthCallback(), nullptr);

    EXPECT_EQ(Api().AuthLogout(auth.session_key).GetResult(), 0);
    // After the logout the key gets code 6, the same as a key that never existed. The session
    // record may be null when only the code matters.
    EXPECT_EQ(Api().AuthCheckSession(auth.session_key, nullptr).GetResult(), 6);
}

TEST_F(Auth, ProvidersAreRead) {
    libpvapi::ProvidersInfo providers;
    const ResultInfo result = Api().AuthGetProviders(ApiKey(), kAppVersion, &providers);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    ASSERT_EQ(providers.GetProviderCount(), 1u);
    EXPECT_EQ(providers.GetProvider(0)->name, "Parcelvia");
}

// The credentials the renewal callback hands out (a plain function has no other state).
struct Renewal {
    std::string api_key;
    std::string password;
    AuthInfo auth;
    int calls = 0;
};
// Outlives each test, so a count or key left by one test would show up in the next if Renew::SetUp
// did not replace the whole object.
Renewal g_renewal;

// Hands out the address of g_renewal.auth, so the login made during a renewal writes its new
// session key where the tests can read it afterwards.
bool SupplyCredentials(std::string* api_key, std::string* user, std::string* password, std::string* version,
                       AuthInfo** auth) {
    ++g_renewal.calls;
    *api_key = g_renewal.api_key;
    *user = pvtest::LocalServiceTest::kEmail;
    *password = g_renewal.password;
    *version = pvtest::ClientTest::kAppVersion;
    *auth = &g_renewal.auth;
    return true;
}

class Renew : public Auth {
protected:
    // The base set-up must run first, because ApiKey() asks the running service for its options.
    void SetUp() override {
        Auth::SetUp();
        g_renewal = Renewal();
        g_renewal.api_key = ApiKey();
        g_renewal.password = kPassword;
    }
};

TEST_F(Renew, ExpiredSessionIsRenewedOnceAndTheRequestRepeated) {
    const AuthInfo old_login = Login();
    ASSERT_TRUE(Service().ExpireSession(old_login.session_key));
    Api().SetAuthCallback(SupplyCredentials);
    Service().ClearRequests();

    libpvapi::FolderContents contents;
    const ResultInfo result = Api().FoldersGetContents(old_login.session_key, "0", &contents);
    EXPECT_EQ(result.GetResult(), 0) << result.GetMessage();
    EXPECT_EQ(g_renewal.calls, 1);
    EXPECT_FALSE(g_renewal.auth.session_key.empty());
    EXPECT_NE(g_renewal.auth.session_key, old_login.session_key);

    const std::vector<std::string> queries = RestQueries();
    // The four are the refused listing, the token request, the login and the repeated listing.
    ASSERT_EQ(queries.size(), 4u);
    EXPECT_EQ(CountStarting(queries, "?method=auth.login"), 1u);
    EXPECT_EQ(CountStarting(queries, "?method=folders.getContents"), 2u);
    // The two texts can be equal although the keys differ, because the recorded queries show
    // secret values masked.
    EXPECT_EQ(queries.front(), queries.back()) << "the same request, only the key changed";
    const auto requests = Service().Requests();
    EXPECT_EQ(requests.back().status, 200);
    // The stored request is the one made from the call's arguments.
    EXPECT_EQ(result.GetRequest(), "?method=folders.getContents&session_key=********&folder_id=0");
}

TEST_F(Renew, FailedRenewalReturnsTheSessionError) {
    const AuthInfo old_login = Login();
    ASSERT_TRUE(Service().ExpireSession(old_login.session_key));
    g_renewal.password = "wrong";
    Api().SetAuthCallback(SupplyCredentials);
    Service().ClearRequests();

    const ResultInfo result = Api().FoldersGetContents(old_login.session_key, "0", nullptr);
    // The caller sees 7 for the expired session, not the 5 that the login with the wrong password
    // gets. The renewal's own failure does not replace the error of the request.
    EXPECT_EQ(result.GetResult(), 7);
    EXPECT_EQ(g_renewal.calls, 1);
    const std::vector<std::string> queries = RestQueries();
    // Without a new key the listing is not sent again, and the login is tried just once.
    EXPECT_EQ(CountStarting(queries, "?method=folders.getContents"), 1u);
    EXPECT_EQ(CountStarting(queries, "?method=auth.login"), 1u);
}

TEST_F(Renew, NoRenewalWithoutCallbackOrForOtherErrors) {
    const AuthInfo login = Login();
    Service().ClearRequests();
    EXPECT_EQ(Api().FoldersGetContents("unknown-key", "0", nullptr).GetResult(), 6)
        << "no callback installed";
    Api().SetAuthCallback(SupplyCredentials);
    // The callback is now installed and the session is valid, so error 10 for the unknown folder
    // must come straight back without a renewal.
    EXPECT_EQ(Api().FoldersGetInfo(login.session_key, "999", nullptr).GetResult(), 10);
    EXPECT_EQ(g_renewal.calls, 0);
    // One query for each of the two calls: neither error led to a repeat or a login.
    EXPECT_EQ(RestQueries().size(), 2u);
}

}  // namespace
