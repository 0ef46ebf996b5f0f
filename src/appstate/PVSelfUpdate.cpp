/*
 * Installs a downloaded update only after both the updater program and its archive pass a
 * signature check with the same public key. RunSelfUpdate reads each file into memory once,
 * verifies those bytes, and writes the same bytes into a private temporary folder, so a later
 * change to the originals does not reach what runs. The order matters: nothing is written or
 * started until both checks have passed. The temporary folder lives as long as the call, and the
 * caller's run function does the starting.
 */
#include "PVSelfUpdate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// lstat does not follow links, so a symbolic link is refused even when it points to a regular
// file.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadFile(const std::string& path, std::string& contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream out;
    out << in.rdbuf();
    contents = out.str();
    // An empty file gives true and empty contents: copying no characters sets the fail state on
    // out, not on in.
    return static_cast<bool>(in) || in.eof();
}

bool WriteFile(const std::string& path, const std::string& contents, mode_t mode) {
    {
        // The inner scope closes the stream before the function returns; Linux refuses to execute
        // a file that is still open for writing.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out.write(contents.data(), static_cast<std::streamsize>(contents.size()))) {
            return false;
        }
    }
    return ::chmod(path.c_str(), mode) == 0;
}

// A folder only this user can enter, removed with everything in it.
class PrivateTempFolder {
public:
    PrivateTempFolder() {
        std::string pattern = (fs::temp_directory_path() / "parcelvia-update-XXXXXX").string();
        // mkdtemp fills in the X characters in place and creates the folder with mode 0700. On
        // failure m_path stays empty, which the caller tests for and the destructor skips.
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~PrivateTempFolder() {
        if (!m_path.empty()) {
            std::error_code ignored;
            // The error_code overload reports a failed removal without throwing, which a
            // destructor must not do.
            fs::remove_all(m_path, ignored);
        }
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace

bool VerifyDetachedSignature(const std::string& data, const std::string& signature,
                             const std::string& publicKeyPem, std::string* error) {
    auto fail = [error](const char* why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    if (publicKeyPem.empty()) {
        return fail("no update key in this build");
    }
    // The BIO reads the key text in place without copying it, so publicKeyPem has to outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!key) {
        return fail("the update key cannot be read");
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const int type = EVP_PKEY_get_base_id(key.get());
    // Ed25519 and Ed448 do their own hashing, and OpenSSL refuses a separate digest for them;
    // other key types get SHA-256.
    const EVP_MD* digest = (type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448) ? nullptr : EVP_sha256();
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, digest, nullptr, key.get()) != 1) {
        return fail("cannot set up the verification");
    }
    const int verified =
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // Compare with 1 exactly: a mismatch gives 0, but other errors can give a negative value,
    // which would count as true in a plain test.
    if (verified != 1) {
        return fail("the signature does not match");
    }
    return true;
}

PVSelfUpdateOutcome RunSelfUpdate(const PVSelfUpdateRequest& request) {
    const std::string update = request.folder + "/update.dat";
    const std::string archive = request.folder + "/new_windows_version.zip";
    auto log = [&request](const std::string& line) {
        if (request.log) {
            request.log(line);
        }
    };
    // With either file absent or not regular this is an ordinary start, so nothing is logged.
    if (!IsRegularFile(update) || !IsRegularFile(archive)) {
        return PVSelfUpdateOutcome::NoUpdate;
    }
    // Removed on every return path, so run has to wait for the updater to end before it returns.
    PrivateTempFolder temp;
    if (temp.Path().empty()) {
        log("Self-update: no private temporary folder\n");
        return PVSelfUpdateOutcome::Failed;
    }
    // The copy that is checked is the copy that runs.
    std::string program;
    std::string signature;
    if (!ReadFile(update, program)) {
        log("Self-update: update.dat cannot be read\n");
        return PVSelfUpdateOutcome::Failed;
    }
    if (!IsRegularFile(update + ".sig") || !ReadFile(update + ".sig", signature)) {
        log("Self-update refused: update.dat is not signed\n");
        return PVSelfUpdateOutcome::Failed;
    }
    std::string why;
    if (!VerifyDetachedSignature(program, signature, request.publicKeyPem, &why)) {
        log("Self-update refused: " + why + "\n");
        return PVSelfUpdateOutcome::Failed;
    }
    // The archive is what the updater installs: it is checked with the same
    // key before anything runs, and the checked copy is the one handed over.
    std::string zip;
    std::string zipSignature;
    if (!ReadFile(archive, zip)) {
        log("Self-update: new_windows_version.zip cannot be read\n");
        return PVSelfUpdateOutcome::Failed;
    }
    if (!IsRegularFile(archive + ".sig") || !ReadFile(archive + ".sig", zipSignature)) {
        log("Self-update refused: new_windows_version.zip is not signed\n");
        return PVSelfUpdateOutcome::Failed;
    }
    if (!VerifyDetachedSignature(zip, zipSignature, request.publicKeyPem, &why)) {
        log("Self-update refused: new_windows_version.zip: " + why + "\n");
        return PVSelfUpdateOutcome::Failed;
    }
    const std::string updater = temp.Path() + "/" + kUpdaterName;
    // The program needs the execute bit, hence 0700; the archive is only read and gets 0600.
    if (!WriteFile(updater, program, 0700) ||
        !WriteFile(temp.Path() + "/new_windows_version.zip", zip, 0600)) {
        log("Self-update: the updater cannot be copied\n");
        return PVSelfUpdateOutcome::Failed;
    }
    // Starts as a failure value, so a run that returns true without setting it is not taken for
    // success.
    int status = -1;
    // An empty run is tested first because calling an empty std::function throws.
    if (!request.run || !request.run(updater, request.folder, request.dataFolder, &status)) {
        log("Self-update: the updater could not be started\n");
        return PVSelfUpdateOutcome::Failed;
    }
    if (status != 0) {
        log("Self-update: the updater ended with status " + std::to_string(status) + "\n");
        return PVSelfUpdateOutcome::Failed;
    }
    return PVSelfUpdateOutcome::Updated;
}
