// auth.*: tokens, the digest login, session checks, logout, registration and the
// login providers.
#include <openssl/evp.h>

#include <stdexcept>

#include "Hex.h"
#include "Md5.h"
#include "MethodRegistry.h"
#include "ServiceErrors.h"

namespace pvlocal {

std::string Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // EVP_Digest returns 1 on success only; MD5 can be missing where the OpenSSL configuration
    // forbids it, and the buffer then holds no digest.
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 is not available");
    }
    // The buffer has room for the largest digest, so only the first `size` bytes count: 16 for
    // MD5, which gives 32 hex characters.
    return pvplatform::HexEncode(std::string_view(reinterpret_cast<const char*>(digest), size));
}

// The password's digest is joined to the token as hex text, not as raw bytes, and hashed again.
// The client has to build the same text, so any change here breaks its login.
std::string TokenedPassword(const std::string& token, const std::string& password) {
    return Md5Hex(token + Md5Hex(password));
}

namespace {

// Used by both the login and the session check, so the two replies report these figures under the
// same names.
void AddSessionFigures(XmlElement& root, ServiceModel& model, const Account& account) {
    const DiskSpace disk = model.DiskSpaceOf(account);
    root.AddTextChild("session", "active");
    root.AddTextChild("bandwidth_left", account.bandwidth_left);
    root.AddTextChild("diskspace_left", disk.left);
    root.AddTextChild("diskspace_used", disk.used);
    root.AddTextChild("points", account.points);
}

void AddLoginFields(XmlElement& root, ServiceModel& model, const std::string& session_key,
                    const Account& account) {
    root.AddTextChild("session_key", session_key);
    root.AddTextChild("email", account.email);
    root.AddTextChild("membership_type", account.membership_type);
    root.AddTextChild("membership_ends", account.membership_ends);
    root.AddTextChild("capable_upload", account.capable_upload ? "1" : "0");
    root.AddTextChild("capable_download", account.capable_download ? "1" : "0");
    root.AddTextChild("capable_folders", account.capable_folders ? "1" : "0");
    root.AddTextChild("capable_files", account.capable_files ? "1" : "0");
    root.AddTextChild("chat_ready", account.chat_ready);
    AddSessionFigures(root, model, account);
}

void CreateToken(MethodCall& call) {
    if (!call.CheckApiKey()) {
        return;
    }
    call.Reply().Root().AddTextChild("token", call.Model().CreateToken());
}

void Login(MethodCall& call) {
    // The token is spent whatever the outcome, so a digest can never be replayed.
    const bool token_ok = call.Model().ConsumeToken(call.Param("token"));
    // A missing user name is reported before a bad token, but by now the token is already used up,
    // so the client needs a new one to try again.
    if (!call.RequireParam("user_name")) {
        return;
    }
    if (!token_ok) {
        call.Fail(errors::kInvalidToken, "Invalid or expired token");
        return;
    }
    // An unknown user and a wrong password get the same reply, so the caller cannot tell which
    // addresses have accounts. The null test has to come first, as the comparison reads the
    // account's password.
    const Account* account = call.Model().FindAccount(call.Param("user_name"));
    if (account == nullptr ||
        call.Param("tokened_password") != TokenedPassword(call.Param("token"), account->password)) {
        call.Fail(errors::kLoginFailed, "Invalid user name or password");
        return;
    }
    // The session is tied to the account's stored address, not to the user name as it was typed;
    // later calls find the account through it.
    const std::string key = call.Model().CreateSession(account->email);
    AddLoginFields(call.Reply().Root(), call.Model(), key, *account);
}

// The token is used up as in a normal login, though the answer is a refusal in every case.
void ForeignLogin(MethodCall& call) {
    call.Model().ConsumeToken(call.Param("token"));
    call.Fail(errors::kNotAvailable, "Foreign logins are not available");
}

void CheckSession(MethodCall& call) {
    const Session* session = call.CheckSession();
    if (session == nullptr) {
        return;
    }
    // A session holds only the e-mail address, so the account is looked up again on each check; if
    // none is found, the session counts as invalid.
    const Account* account = call.Model().FindAccount(session->email);
    if (account == nullptr) {
        call.Fail(errors::kInvalidSession, "Invalid session key");
        return;
    }
    AddSessionFigures(call.Reply().Root(), call.Model(), *account);
}

void Logout(MethodCall& call) {
    // CheckSession has set the failure reply when it returns null, so the handler only has to
    // leave.
    if (call.CheckSession() == nullptr) {
        return;
    }
    call.Model().EndSession(call.Param("session_key"));
}

void Register(MethodCall& call) {
    if (!call.CheckApiKey()) {
        return;
    }
    // Stops at the first missing parameter, so the reply names one failure even when several are
    // absent.
    for (const char* name : {"user_name", "email", "password"}) {
        if (!call.RequireParam(name)) {
            return;
        }
    }
    const std::string email = call.Param("email");
    // Both texts are looked up before anything is added, so a refused registration leaves the
    // accounts unchanged. The new account is then created under the e-mail address.
    if (call.Model().FindAccount(email) != nullptr ||
        call.Model().FindAccount(call.Param("user_name")) != nullptr) {
        call.Fail(errors::kAccountExists, "An account with this e-mail address exists already");
        return;
    }
    // The remaining fields are filled in through the returned reference; a copy would lose them.
    Account& account = call.Model().AddAccount(email, call.Param("password"));
    account.full_name = call.Param("full_name");
    account.membership_type = "lite";
    account.membership_ends = 0;
}

void GetProviders(MethodCall& call) {
    if (call.Param("api_key") != call.Options().api_key) {
        call.Fail(errors::kInvalidApiKey, "Invalid API key");
        return;
    }
    // Both addresses are built on the "www" host of the call's own route, so they follow wherever
    // the service is reached.
    call.Reply()
        .Root()
        .AddChild("provider")
        .SetAttribute("name", "Parcelvia")
        .SetAttribute("url", call.Route().HostUrl("www") + "/login")
        .SetAttribute("icon", call.Route().HostUrl("www") + "/favicon.png");
}

}  // namespace

// The handlers are local to this source, so a method can be called only once it is entered here
// under its wire name.
void RegisterAuthMethods(MethodRegistry& registry) {
    registry.AddMethod("auth.createToken", CreateToken);
    registry.AddMethod("auth.login", Login);
    registry.AddMethod("auth.foreignLogin", ForeignLogin);
    registry.AddMethod("auth.checkSession", CheckSession);
    registry.AddMethod("auth.logout", Logout);
    registry.AddMethod("auth.register", Register);
    registry.AddMethod("auth.getProviders", GetProviders);
}

}  // namespace pvlocal
