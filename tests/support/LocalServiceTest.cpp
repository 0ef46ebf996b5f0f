/*
 * Builds a running service for each test and logs in to it with two requests. The temporary folder
 * holds the service's TLS files, so it is made first and removed last. In LoginSessionKey the
 * token from the first reply goes into the second request, both as a parameter and within the
 * tokened password.
 */
#include "LocalServiceTest.h"

#include <cctype>

#include "HttpFetch.h"
#include "Md5.h"
#include "libparcelviaapi.h"

namespace pvtest {

std::string UrlEncode(const std::string& text) {
    return libpvapi::URLEncode(text);
}

void LocalServiceTest::SetUp() {
    m_temp = std::make_unique<TempDir>();
    pvlocal::ServiceOptions options;
    options.bind_address = "127.0.0.1";
    options.port = 0;
    options.tls_dir = m_temp->File("tls");
    // Called after the defaults, so a fixture can override them, and before the service is built
    // from the options.
    AdjustOptions(options);
    m_service = std::make_unique<pvlocal::LocalService>(options);
    m_service->AddAccount(kEmail, kPassword);
    m_service->AddAccount(kBusinessEmail, kPassword, "business");
    m_service->Start();
}

void LocalServiceTest::TearDown() {
    // Null when SetUp failed before building it.
    if (m_service) {
        m_service->Stop();
    }
    m_service.reset();
    m_temp.reset();
}

std::string LocalServiceTest::LoginSessionKey(const std::string& email, const std::string& password) {
    // The qualifier is needed: the member of the same name hides the free function.
    return pvtest::LoginSessionKey(*m_service, email, password);
}

std::string LoginSessionKey(const pvlocal::LocalService& service, const std::string& email,
                            const std::string& password) {
    FetchOptions fetch;
    fetch.ca_file = service.CaFile();
    const std::string& options_key = service.Options().api_key;
    const FetchResult token_reply =
        Fetch(service.Endpoint() + "?method=auth.createToken&api_key=" + UrlEncode(options_key) +
                  "&api_version=1.2",
              fetch);
    const std::string token = ElementText(token_reply.body, "token");
    if (token.empty()) {
        return {};
    }
    const FetchResult login =
        Fetch(service.Endpoint() + "?method=auth.login&user_name=" + UrlEncode(email) + "&token=" + token +
                  "&tokened_password=" + pvlocal::TokenedPassword(token, password),
              fetch);
    return ElementText(login.body, "session_key");
}

}  // namespace pvtest
