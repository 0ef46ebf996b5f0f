// The login protocol of the local service, spoken with plain libcurl.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <functional>
#include <future>

#include "HttpFetch.h"
#include "LocalServiceTest.h"
#include "TestCertificates.h"

namespace {

using pvtest::AttributeValue;
using pvtest::ElementText;
using pvtest::Fetch;
using pvtest::FetchResult;
using pvtest::UrlEncode;

// Computed here with OpenSSL directly, not with the service's own helper, so that a
// wrong digest rule in the service cannot agree with itself.
std::string Md5(const std::string& text) {
    // EVP_MAX_MD_SIZE is the largest digest OpenSSL can write, so the buffer fits whatever
    // EVP_md5() produces; size then tells how many bytes are valid, 16 for MD5.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    char hex[3];
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        // The zero padding matters: a byte 0x0a must give "0a", not "a", so that 16 bytes come out
        // as exactly 32 lowercase characters. The three-byte buffer holds two digits and the
        // terminator.
        snprintf(hex, sizeof(hex), "%02x", digest[i]);
        out += hex;
    }
    return out;
}

// The helpers are public because the case tables below call them through an AuthMethodsTest
// reference, and a derived test class could not reach protected members that way.
class AuthMethodsTest : public pvtest::LocalServiceTest {
public:
    // Appends the query exactly as given, so callers must percent-encode their values first. The
    // CA file is set on every call because the TLS check refuses the service without it.
    FetchResult Call(const std::string& query) {
        pvtest::FetchOptions options;
        options.ca_file = CaFile();
        return Fetch(Endpoint() + "?" + query, options);
    }

    std::string ApiKey() { return Service().Options().api_key; }

    // Does not check the reply itself. If the request is refused, the token comes back empty and
    // the failure shows up in the login that uses it.
    std::string NewToken() {
        return ElementText(Call("method=auth.createToken&api_key=" + ApiKey() + "&api_version=1.2").body,
                           "token");
    }

    // Expects digest to be Md5(token + Md5(password)) already worked out by the caller, which lets
    // tests pass wrong ones. Only the user name is encoded, since it holds characters such as "@";
    // the token and digest go in as they are.
    FetchResult Login(const std::string& user, const std::string& token, const std::string& digest) {
        return Call("method=auth.login&user_name=" + UrlEncode(user) + "&token=" + token +
                    "&tokened_password=" + digest);
    }

    // Gives an empty string when the reply has no error element, so comparing with "" is how a
    // test says that the call was accepted.
    static std::string ErrorCode(const FetchResult& reply) {
        return AttributeValue(reply.body, "error", "code");
    }
};

TEST_F(AuthMethodsTest, TokenReplyIsTheDocumentedXmlForm) {
    const FetchResult reply =
        Call("method=auth.createToken&api_key=" + ApiKey() + "&api_version=1.2&app_version=1.6.3");
    ASSERT_EQ(reply.code, CURLE_OK) << reply.error;
    EXPECT_EQ(reply.status, 200);
    // Searching backwards from position 0 can match only at the very start, so this demands that
    // nothing comes before the XML declaration.
    EXPECT_EQ(reply.body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << reply.body;
    EXPECT_NE(reply.body.find("<result status=\"ok\">"), std::string::npos) << reply.body;
    EXPECT_EQ(ElementText(reply.body, "token").size(), 32u);
}

TEST_F(AuthMethodsTest, LoginWithTheRightDigestGivesASessionAndTheAccountFigures) {
    const std::string token = NewToken();
    // The inner digest enters as its 32 hex characters, not as 16 raw bytes, so with a
    // 32-character token the outer MD5 runs over 64 characters of text.
    const FetchResult reply = Login(kEmail, token, Md5(token + Md5(kPassword)));
    ASSERT_EQ(reply.status, 200);
    EXPECT_FALSE(ElementText(reply.body, "session_key").empty()) << reply.body;
    EXPECT_EQ(ElementText(reply.body, "email"), kEmail);
    EXPECT_EQ(ElementText(reply.body, "capable_upload"), "1");
    EXPECT_FALSE(ElementText(reply.body, "bandwidth_left").empty());
    EXPECT_NE(ElementText(reply.body, "membership_ends"), "0");
}

TEST_F(AuthMethodsTest, UserNameIsMatchedWithoutRegardToCase) {
    const std::string token = NewToken();
    const FetchResult reply = Login("TESTER@Parcelvia.LOCALHOST", token, Md5(token + Md5(kPassword)));
    EXPECT_FALSE(ElementText(reply.body, "session_key").empty()) << reply.body;
}

TEST_F(AuthMethodsTest, RefusedLoginsAnswerHttp200WithTheServiceCode) {
    struct Case {
        const char* what;
        // Runs the whole exchange and returns its last reply. The fixture comes in as an argument,
        // so the lambdas need no captures.
        std::function<FetchResult(AuthMethodsTest&)> attempt;
        const char* code;
    };
    // Code 5 stands for credentials that do not match and code 8 for a token that cannot be used.
    // Each row that needs a valid token fetches its own, because a login attempt spends it.
    const Case cases[] = {
        {"wrong password",
         [](AuthMethodsTest& t) {
             const std::string token = t.NewToken();
             return t.Login(kEmail, token, Md5(token + Md5("wrong")));
         },
         "5"},
        {"unknown user",
         [](AuthMethodsTest& t) {
             const std::string token = t.NewToken();
             // Token and digest rule are right here, so only the account is at fault; the code is
             // the same as for a wrong password and does not tell the two apart.
             return t.Login("nobody@parcelvia.localhost", token, Md5(token + Md5(kPassword)));
         },
         "5"},
        {"digest over the plain password",
         [](AuthMethodsTest& t) {
             const std::string token = t.NewToken();
             return t.Login(kEmail, token, Md5(token + kPassword));
         },
         "5"},
        {"used token",
         [](AuthMethodsTest& t) {
             const std::string token = t.NewToken();
             const std::string digest = Md5(token + Md5(kPassword));
             // The first login has to succeed, or the second refusal would not prove that reuse is
             // the cause. EXPECT is used because ASSERT cannot return from a lambda that yields a
             // value.
             EXPECT_FALSE(ElementText(t.Login(kEmail, token, digest).body, "session_key").empty());
             return t.Login(kEmail, token, digest);
         },
         "8"},
        {"token spent by a failed login",
         [](AuthMethodsTest& t) {
             const std::string token = t.NewToken();
             // This reply is dropped on purpose. The next login carries the right digest, so
             // getting 8 rather than success shows that the failed attempt already used up the
             // token.
             t.Login(kEmail, token, Md5(token + Md5("wrong")));
             return t.Login(kEmail, token, Md5(token + Md5(kPassword)));
         },
         "8"},
        {"stale token",
         [](AuthMethodsTest& t) {
             const std::string token = t.NewToken();
             // The token must be created before the clock moves; one unit past its lifetime is
             // enough to make an otherwise correct login fail.
             t.Service().AdvanceClock(pvlocal::ServiceModel::kTokenLifetime + 1);
             return t.Login(kEmail, token, Md5(token + Md5(kPassword)));
         },
         "8"},
        {"made-up token",
         [](AuthMethodsTest& t) {
             // Has the length of a real token, so it is refused for being unknown and not for its
             // shape.
             const std::string token = "0123456789abcdef0123456789abcdef";
             return t.Login(kEmail, token, Md5(token + Md5(kPassword)));
         },
         "8"},
        {"empty token", [](AuthMethodsTest& t) { return t.Login(kEmail, "", Md5(Md5(kPassword))); }, "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FetchResult reply = c.attempt(*this);
        // A refusal is still HTTP 200; clients have to read the status attribute and error code in
        // the XML to notice it.
        EXPECT_EQ(reply.status, 200);
        EXPECT_NE(reply.body.find("status=\"fail\""), std::string::npos) << reply.body;
        EXPECT_EQ(ErrorCode(reply), c.code) << reply.body;
        EXPECT_FALSE(AttributeValue(reply.body, "error", "text").empty());
        EXPECT_EQ(ElementText(reply.body, "session_key"), "");
    }
}

TEST_F(AuthMethodsTest, TokenRequestsCheckTheApiKeyAndVersion) {
    struct Case {
        std::string query;
        const char* code;
    };
    // A wrong or absent key and a wrong or absent API version all give 4. An unknown or absent
    // method gives 1, and the last row shows this holds even when api_version is missing too.
    const Case cases[] = {
        {"method=auth.createToken&api_key=WRONGKEY00&api_version=1.2", "4"},
        {"method=auth.createToken&api_version=1.2", "4"},
        {"method=auth.createToken&api_key=" + ApiKey() + "&api_version=9.9", "4"},
        {"method=auth.createToken&api_key=" + ApiKey(), "4"},
        {"method=auth.noSuchMethod&api_key=" + ApiKey() + "&api_version=1.2", "1"},
        {"api_key=" + ApiKey(), "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const FetchResult reply = Call(c.query);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(ErrorCode(reply), c.code) << reply.body;
        EXPECT_EQ(ElementText(reply.body, "token"), "");
    }
}

TEST_F(AuthMethodsTest, OldApplicationVersionsAreToldToUpgrade) {
    Service().WithModel([](pvlocal::ServiceModel& model) { model.SetMinimumAppVersion("1.6.3"); });
    struct Case {
        const char* version;
        const char* code;
    };
    // Versions are compared part by part as numbers: 1.6.10 passes a minimum of 1.6.3 because 10
    // is greater than 3, although plain text order would put it first. 1.6 counts as older than
    // 1.6.3. An empty expected code means no error.
    const Case cases[] = {{"1.6.2", "25"}, {"1.5.9", "25"}, {"1.6", "25"}, {"1.6.3", ""},
                          {"1.6.10", ""},  {"2.0", ""},     {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        std::string query = "method=auth.createToken&api_key=" + ApiKey() + "&api_version=1.2";
        // The empty row leaves the parameter out altogether, which covers clients that send no
        // version; they are let through.
        if (*c.version != '\0') {
            query += std::string("&app_version=") + c.version;
        }
        EXPECT_EQ(ErrorCode(Call(query)), c.code);
    }
}

TEST_F(AuthMethodsTest, CheckSessionAnswersFiguresThenTheSessionCodes) {
    const std::string key = LoginSessionKey();
    ASSERT_FALSE(key.empty());
    FetchResult reply = Call("method=auth.checkSession&session_key=" + key);
    EXPECT_EQ(ElementText(reply.body, "diskspace_used"), "0") << reply.body;
    EXPECT_FALSE(ElementText(reply.body, "diskspace_left").empty());

    // A missing key gives 3 and an unknown one 6, while an expired one gives 7 below, so a client
    // can tell a session that ran out from one that never existed.
    EXPECT_EQ(ErrorCode(Call("method=auth.checkSession")), "3");
    EXPECT_EQ(ErrorCode(Call("method=auth.checkSession&session_key=unknownkey")), "6");

    ASSERT_TRUE(Service().ExpireSession(key));
    reply = Call("method=auth.checkSession&session_key=" + key);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(ErrorCode(reply), "7") << reply.body;
}

TEST_F(AuthMethodsTest, SessionsExpireAllAtOnceAndAfterIdling) {
    const std::string first = LoginSessionKey();
    const std::string second = LoginSessionKey();
    // Two logins to the same account must give separate sessions, otherwise the two checks after
    // the expiry would look at the same one.
    ASSERT_NE(first, second);
    Service().ExpireAllSessions();
    EXPECT_EQ(ErrorCode(Call("method=auth.checkSession&session_key=" + first)), "7");
    EXPECT_EQ(ErrorCode(Call("method=auth.checkSession&session_key=" + second)), "7");

    const std::string idle = LoginSessionKey();
    // Moving the service clock one unit past the idle limit stands in for really waiting.
    Service().AdvanceClock(pvlocal::ServiceModel::kSessionIdleLifetime + 1);
    EXPECT_EQ(ErrorCode(Call("method=auth.checkSession&session_key=" + idle)), "7");
    // A new login after expiry works.
    EXPECT_FALSE(LoginSessionKey().empty());
}

TEST_F(AuthMethodsTest, LogoutEndsTheSession) {
    const std::string key = LoginSessionKey();
    const FetchResult reply = Call("method=auth.logout&session_key=" + key);
    EXPECT_NE(reply.body.find("status=\"ok\""), std::string::npos) << reply.body;
    // After a logout the key is unknown (6), unlike an expired session, which is still recognised
    // and answers 7.
    EXPECT_EQ(ErrorCode(Call("method=auth.checkSession&session_key=" + key)), "6");
}

TEST_F(AuthMethodsTest, RegisteredAccountCanLogIn) {
    // The values are written already encoded, %40 for "@" and %20 for a space, because Call does
    // not encode.
    const FetchResult reply = Call("method=auth.register&api_key=" + ApiKey() +
                                   "&user_name=new%40parcelvia.localhost&full_name=New%20User"
                                   "&email=new%40parcelvia.localhost&password=s3cret&api_version=1.2");
    EXPECT_NE(reply.body.find("status=\"ok\""), std::string::npos) << reply.body;
    EXPECT_FALSE(LoginSessionKey("new@parcelvia.localhost", "s3cret").empty());
    // Only the email repeats an existing account; the user name is new. The refusal with 9
    // therefore comes from the email.
    const FetchResult again =
        Call("method=auth.register&api_key=" + ApiKey() +
             "&user_name=x&full_name=x&email=" + UrlEncode(kEmail) + "&password=x&api_version=1.2");
    EXPECT_EQ(ErrorCode(again), "9");
}

TEST_F(AuthMethodsTest, ProvidersAreProviderElements) {
    const FetchResult reply =
        Call("method=auth.getProviders&api_key=" + ApiKey() + "&app_version=1.6.3&api_version=1.2");
    EXPECT_FALSE(AttributeValue(reply.body, "provider", "name").empty()) << reply.body;
}

TEST_F(AuthMethodsTest, RequestLogMasksSecretsButKeepsTheRest) {
    Service().ClearRequests();
    ASSERT_FALSE(LoginSessionKey().empty());
    const auto requests = Service().Requests();
    // One LoginSessionKey call makes two requests, the token first and then the login. The
    // assertion also guards the two indexes used below.
    ASSERT_EQ(requests.size(), 2u);
    const auto& token_request = requests[0];
    EXPECT_EQ(token_request.method, "GET");
    EXPECT_EQ(token_request.host, "api.localhost");
    EXPECT_EQ(token_request.path, "/rest/");
    EXPECT_EQ(token_request.status, 200);
    EXPECT_EQ(token_request.Param("method"), "auth.createToken");
    EXPECT_EQ(token_request.Param("api_key"), pvlocal::kMask);
    // Masking has to reach the raw target as well as the parsed parameter, since either could be
    // printed from the log.
    EXPECT_EQ(token_request.target.find(ApiKey()), std::string::npos) << token_request.target;
    EXPECT_NE(token_request.target.find("api_version=1.2"), std::string::npos);
    EXPECT_FALSE(token_request.Header("Host").empty());

    const auto& login_request = requests[1];
    EXPECT_EQ(login_request.Param("user_name"), kEmail);
    EXPECT_EQ(login_request.Param("tokened_password"), pvlocal::kMask);
    EXPECT_NE(login_request.target.find("tokened_password=***"), std::string::npos) << login_request.target;

    const std::string key = LoginSessionKey();
    Service().ClearRequests();
    // The password parameter does not belong to this method; it is added to show that it is masked
    // here too.
    Call("method=auth.checkSession&session_key=" + key + "&password=plain");
    const auto checked = Service().Requests();
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0].target.find(key), std::string::npos) << checked[0].target;
    EXPECT_EQ(checked[0].target.find("plain"), std::string::npos) << checked[0].target;
}

TEST_F(AuthMethodsTest, RequestLogNamesTheSessionByNumberAndAccountNeverByKey) {
    Service().AddAccount("other@parcelvia.localhost", "other");
    const std::string first = LoginSessionKey();
    const std::string second = LoginSessionKey("other@parcelvia.localhost", "other");
    ASSERT_TRUE(Service().ExpireSession(first));
    // Cleared after the logins and the expiry, so that the log holds just the five calls that
    // follow, in the order of the expected table.
    Service().ClearRequests();
    Call("method=auth.checkSession&session_key=" + second);
    Call("method=auth.checkSession&session_key=" + first);  // expired: still named
    Call("method=auth.checkSession&session_key=unknownkey");
    Call("method=auth.checkSession");
    Call("method=auth.logout&session_key=" + second);  // named although it ends here
    const auto requests = Service().Requests();
    ASSERT_EQ(requests.size(), 5u);
    // Sessions are numbered from 1 in order of login, so first is 1 and second is 2. Number 0 with
    // an empty account marks a request whose key is unknown or missing.
    const struct {
        int number;
        std::string account;
    } expected[] = {
        {2, "other@parcelvia.localhost"}, {1, kEmail}, {0, ""}, {0, ""}, {2, "other@parcelvia.localhost"}};
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].session_number, expected[i].number) << i;
        EXPECT_EQ(requests[i].session_account, expected[i].account) << i;
        EXPECT_EQ(requests[i].target.find(first), std::string::npos) << requests[i].target;
        EXPECT_EQ(requests[i].target.find(second), std::string::npos) << requests[i].target;
    }
}

TEST_F(AuthMethodsTest, RepliesAreCompressedForClientsThatAcceptIt) {
    pvtest::FetchOptions options;
    options.ca_file = CaFile();
    options.accept_compressed = true;
    const FetchResult reply =
        Fetch(Endpoint() + "?method=auth.createToken&api_key=" + ApiKey() + "&api_version=1.2", options);
    EXPECT_FALSE(reply.Header("Content-Encoding").empty()) << reply.headers;
    // The token can be read from the body, so Fetch hands back decompressed text even though the
    // header reports an encoding.
    EXPECT_EQ(ElementText(reply.body, "token").size(), 32u) << reply.body;
    EXPECT_EQ(Call("method=auth.checkSession").Header("Content-Encoding"), "");
}

TEST_F(AuthMethodsTest, TestsCanWaitForARequestFromAnotherThread) {
    Service().ClearRequests();
    // The async policy forces a new thread. A deferred task would not start until get(), and the
    // wait below would run into its 30-second limit.
    auto later = std::async(std::launch::async, [this] { return Call("method=auth.checkSession"); });
    ASSERT_TRUE(Service().WaitForRequests(1, std::chrono::seconds(30)));
    EXPECT_EQ(Service().Requests().at(0).Param("method"), "auth.checkSession");
    later.get();
}

TEST_F(AuthMethodsTest, ClientWithoutTheTestCaIsRefused) {
    // This same query succeeds with the right CA, so a failure below comes from certificate
    // checking alone.
    const std::string url = Endpoint() + "?method=auth.createToken&api_key=" + ApiKey() + "&api_version=1.2";
    // Trusting another CA only.
    pvtest::FetchOptions other_ca;
    other_ca.ca_file = pvlocal::MakeTestCertificates(Temp().File("other"), {"localhost"}, {}).ca_file;
    const FetchResult refused = Fetch(url, other_ca);
    EXPECT_EQ(refused.code, CURLE_PEER_FAILED_VERIFICATION) << refused.error;
    EXPECT_TRUE(refused.body.empty());
    // Trusting the system's store only (which may even be missing: refused as well).
    const FetchResult system_store = Fetch(url, pvtest::FetchOptions());
    // The first code means a store was read but does not know the test CA, the second that the
    // store could not be loaded; which one appears depends on the machine.
    EXPECT_TRUE(system_store.code == CURLE_PEER_FAILED_VERIFICATION ||
                system_store.code == CURLE_SSL_CACERT_BADFILE)
        << system_store.error;
    EXPECT_TRUE(system_store.body.empty());
}

TEST_F(AuthMethodsTest, EveryServiceHostNameMatchesTheCertificate) {
    pvtest::FetchOptions options;
    options.ca_file = CaFile();
    for (const std::string host : {"api", "www", "fs1", "fs2", "fs3", "fs4"}) {
        SCOPED_TRACE(host);
        const FetchResult reply = Fetch(HostUrl(host) + "/", options);
        // A certificate that lacks the host name would fail here with a curl error. The HTTP
        // status is not looked at, as the path need not exist on each host.
        EXPECT_EQ(reply.code, CURLE_OK) << reply.error;
    }
    // An address in the URL is matched against the IP entries of the certificate, not its DNS
    // names, so it needs its own check.
    const FetchResult by_ip =
        Fetch("https://127.0.0.1:" + std::to_string(Port()) + "/rest/?method=x", options);
    EXPECT_EQ(by_ip.code, CURLE_OK) << by_ip.error;
}

}  // namespace
