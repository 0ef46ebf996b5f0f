// The error codes and texts of the stand-in service. A failed request is still an
// HTTP 200 reply; the code travels in the "error" element of the XML reply.
#pragma once

namespace pvlocal::errors {

constexpr int kUnknownMethod = 1;     // "Unknown method"
constexpr int kMissingParameter = 2;  // "Missing parameter: <name>"
constexpr int kNoSession = 3;         // no session key given
constexpr int kInvalidApiKey = 4;     // wrong API key or API version
constexpr int kLoginFailed = 5;       // unknown user or wrong password digest
constexpr int kInvalidSession = 6;    // the session key is not known (or was logged out)
constexpr int kSessionExpired = 7;    // the session key has expired
constexpr int kInvalidToken = 8;      // token unknown, already used, or stale
constexpr int kAccountExists = 9;     // registration of an address that has an account
constexpr int kFolderError = 10;      // unknown folder
constexpr int kNotFound = 11;         // unknown file or other object
constexpr int kFolderNotEmpty = 14;
constexpr int kAccountExpired = 19;
constexpr int kPasswordRequired = 22;  // the file needs a download password
constexpr int kNoValidEmail = 24;
constexpr int kVersionTooOld = 25;
constexpr int kContactExists = 28;  // the address book holds this address already
constexpr int kNotAvailable = 30;   // a method this service knows but does not offer

}  // namespace pvlocal::errors
