// auth.*: the token login with its MD5 digest, logout, session check, registration and login providers.
#include "libparcelviaapi.h"
#include "libpvapicore.h"
#include "pvmd5.h"
#include "pvrequest.h"
#include "pvxml.h"

namespace libpvapi {

namespace {

// The lookup holds a pointer into the document and copies no texts, so it may only be used while
// the document is alive. Both readers below use it up within their own call.
ValueLookup ChildTexts(xmlDocPtr doc) {
    const xmlNodePtr root = ReplyRoot(doc);
    return [root](const std::string& name) { return GetNodeText(FindChildElement(root, name)); };
}

}  // namespace

// The login reply's fields are child texts of the root, not attributes.
void ReadLoginReply(xmlDocPtr doc, AuthInfo* auth) {
    if (auth != nullptr) {
        auth->Read(ChildTexts(doc));
    }
}

void ReadSessionReply(xmlDocPtr doc, SessionInfo* session) {
    if (session != nullptr) {
        session->Read(ChildTexts(doc));
    }
}

// Each round asks for a token, appends it to the caller's request text and sends the login. The
// text must therefore already name the method and hold the login's own fields. Only a lost reply
// leads to another round; every other result returns at once.
ResultInfo ServiceAPI::TokenLogin(const std::string& api_key, const std::string& app_version,
                                  const std::string& login_request, const std::string& password,
                                  AuthInfo* auth) {
    // A token serves one login only: when a login's reply is lost the service may have spent the token
    // already, so every further try asks for a new one first.
    for (int tries_left = core::kAttempts;; --tries_left) {
        // With kAttempts at 3, tries_left runs 3, 2, 1, 0, which allows four logins with three
        // pauses between them.
        RequestText token_request("auth.createToken");
        token_request.Add("api_key", api_key)
            .Add("api_version", kAPIVersion)
            .AddIfNotEmpty("app_version", app_version);
        std::string token;
        const ResultInfo token_result = RunRequest(
            token_request.Text(), std::string(),
            [&token](xmlDocPtr doc) { token = GetNodeText(FindChildElement(ReplyRoot(doc), "token")); });
        // A failed token request ends the login with its own result and takes no further round
        // here.
        if (token_result.code != LIBPVAPI_OK) {
            return token_result;
        }
        // The text is built anew from the unchanged login_request, so a spent token never stays in
        // it. The token is encoded because it is joined to the query by hand.
        std::string text = login_request + "&token=" + URLEncode(token);
        // An empty password leaves the digest out, which is how the foreign login uses this
        // method.
        if (!password.empty()) {
            try {
                text += "&tokened_password=" + URLEncode(TokenedPassword(token, password));
            } catch (const ServiceError& error) {
                // When the digest cannot be made, the error becomes a result and the login is not
                // sent.
                return ResultInfo(-1, LIBPVAPI_ERR_EXCEPTION, error.what());
            }
        }
        // The reply goes into a local first, so the caller's AuthInfo stays untouched by lost or
        // failed rounds.
        AuthInfo read;
        bool lost = false;
        ResultInfo result = RunRequestWith(
            text, std::string(), [&read](xmlDocPtr doc) { ReadLoginReply(doc, &read); }, 0, &lost);
        // In the last round tries_left is 0, so a lost reply falls through and its result is
        // returned.
        if (lost && tries_left > 0) {
            MakeTransport().Pause();
            continue;
        }
        // A reply that reports success but carries no session key is turned into an error, even
        // when the caller passed a null auth, because the check looks at the local copy.
        if (result.code == LIBPVAPI_OK && read.session_key.empty()) {
            result.code = LIBPVAPI_ERR_XML;
            result.message = "The login reply holds no session key";
            return result;
        }
        if (result.code == LIBPVAPI_OK && auth != nullptr) {
            *auth = read;
        }
        return result;
    }
}

// The password is not added to the login text here; it goes to TokenLogin separately, since its
// digest needs a token that does not exist yet.
ResultInfo ServiceAPI::AuthLogin(const std::string& api_key, const std::string& user_name,
                                 const std::string& password, const std::string& app_version,
                                 AuthInfo* auth) {
    RequestText login("auth.login");
    login.Add("user_name", user_name);
    return TokenLogin(api_key, app_version, login.Text(), password, auth);
}

ResultInfo ServiceAPI::AuthForeignLogin(const std::string& api_key, const std::string& app_version,
                                        const std::string& info, AuthInfo* auth) {
    RequestText login("auth.foreignLogin");
    login.Add("info", info);
    return TokenLogin(api_key, app_version, login.Text(), std::string(), auth);
}

// The callback stays cleared after this call, even when the logout request fails. Code that reuses
// the object for a new session has to set it again.
ResultInfo ServiceAPI::AuthLogout(const std::string& session_key) {
    // A logout must never log in again to renew the session it ends.
    SetAuthCallback(nullptr);
    RequestText request("auth.logout");
    request.Add("session_key", session_key);
    return RunRequest(request.Text(), std::string(), nullptr);
}

ResultInfo ServiceAPI::AuthCheckSession(const std::string& session_key, SessionInfo* session) {
    RequestText request("auth.checkSession");
    request.Add("session_key", session_key);
    ReplyReader reader;
    // The lambda keeps the caller's pointer, so the session must live until the request has
    // returned.
    if (session != nullptr) {
        reader = [session](xmlDocPtr doc) { ReadSessionReply(doc, session); };
    }
    return RunRequest(request.Text(), std::string(), reader);
}

ResultInfo ServiceAPI::AuthRegister(const std::string& api_key, const std::string& app_version,
                                    const std::string& user_name, const std::string& full_name,
                                    const std::string& email, const std::string& password) {
    RequestText request("auth.register");
    request.Add("api_key", api_key)
        .Add("user_name", user_name)
        .Add("full_name", full_name)
        .Add("email", email)
        .Add("password", password)
        .Add("api_version", kAPIVersion)
        .AddIfNotEmpty("app_version", app_version);
    return RunRequest(request.Text(), std::string(), nullptr);
}

ResultInfo ServiceAPI::AuthGetProviders(const std::string& api_key, const std::string& app_version,
                                        ProvidersInfo* providers) {
    RequestText request("auth.getProviders");
    request.Add("api_key", api_key).Add("app_version", app_version).Add("api_version", kAPIVersion);
    ReplyReader reader;
    if (providers != nullptr) {
        reader = [providers](xmlDocPtr doc) {
            // Providers go straight into the caller's list, and nothing here empties it first, so
            // a caller that reuses one object should clear it.
            AppendChildren(ReplyRoot(doc), "provider", &providers->providers);
        };
    }
    return RunRequest(request.Text(), std::string(), reader);
}

}  // namespace libpvapi
