#pragma once

// Self-update at start-up: "update.dat" is downloaded code, so it runs only
// when its detached signature "update.dat.sig" verifies against the build's
// public key, and only from a private temporary folder; the archive it
// installs, "new_windows_version.zip", must verify the same way
// ("new_windows_version.zip.sig").

#include <functional>
#include <string>

// Whether `signature` is a valid signature of `data` by the PEM public key
// (RSA or EC with SHA-256, or Ed25519). An empty key verifies nothing.
bool VerifyDetachedSignature(const std::string& data, const std::string& signature,
                             const std::string& publicKeyPem, std::string* error);

enum class PVSelfUpdateOutcome {
    NoUpdate,  // nothing to install: start-up goes on
    Updated,   // the updater ran and reported success: tell the user and end
    Failed,    // refused, not started or failed: tell the user, "update.dat" is deleted
};

struct PVSelfUpdateRequest {
    std::string folder;        // where "update.dat" lies (the working folder)
    std::string publicKeyPem;  // the build's update key
    std::string dataFolder;    // second argument of the updater
    // Starts the program with the two arguments and waits; false when it could
    // not be started, else its exit status in *status.
    std::function<bool(const std::string& program, const std::string& first, const std::string& second,
                       int* status)>
        run;
    std::function<void(const std::string&)> log;
};

PVSelfUpdateOutcome RunSelfUpdate(const PVSelfUpdateRequest& request);

// The updater's name in its private temporary folder.
constexpr const char* kUpdaterName = "Parcelvia Trovel update";
