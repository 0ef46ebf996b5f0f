/*
 * Encrypts short texts with AES-256-GCM under a key file and decrypts them again. Protect obtains
 * the key through LoadKey, which calls CreateKey when the file is missing, and then seals the
 * text; Unprotect undoes the same layout but leaves a missing key as an error, and Reveal wraps it
 * for callers that want a plain string. The object holds just the path of the key file, so each
 * call reads the key from disk again and wipes its own copy on return. Losing or replacing that
 * file makes every value sealed with it unreadable.
 */
#include "SecretStore.h"

#include "Paths.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace pvplatform {

namespace {

// Besides marking the stored text, the prefix is fed to the cipher as authenticated data, so the
// tag covers it too. Changing it makes values already stored fail.
constexpr char kPrefix[] = "pvs1:";
// The key length AES-256 takes; LoadKey accepts a file of exactly this many bytes.
constexpr size_t kKeySize = 32;
// 12 bytes is the nonce length OpenSSL assumes for GCM, which is why no call sets it. Another size
// would need EVP_CTRL_GCM_SET_IVLEN on both sides.
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Wipes the key from memory when it goes out of scope.
struct KeyBytes {
    std::string bytes;
    ~KeyBytes() {
        if (!bytes.empty()) {
            OPENSSL_cleanse(&bytes[0], bytes.size());
        }
    }
};

// Callers may pass a null error when they do not want the reason.
void SetError(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
}

// EVP_EncodeBlock writes four characters for each started group of three bytes and then a NUL,
// which the extra byte makes room for and the resize drops. 28 bytes need 4 * 10 + 1 = 41 and
// leave 40 characters.
std::string Base64Encode(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(length));
    return out;
}

// Reverses Base64Encode: 40 characters ending in "==" decode to 30 bytes, of which the two padding
// bytes are cut, leaving 28.
std::optional<std::string> Base64Decode(const std::string& text) {
    // Refusing empty text here also keeps the look at the last two characters below within bounds.
    if (text.empty() || text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out(text.size() / 4 * 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock counts the padding as zero bytes.
    size_t padding = 0;
    if (text[text.size() - 1] == '=') {
        ++padding;
        if (text[text.size() - 2] == '=') {
            ++padding;
        }
    }
    out.resize(static_cast<size_t>(length) - padding);
    return out;
}

}  // namespace

SecretStore::SecretStore(std::string keyFile) : m_keyFile(std::move(keyFile)) {}

std::string SecretStore::DefaultKeyFile() {
    return UserConfigHome() + "/Parcelvia Trovel/secret.key";
}

// Puts a fresh random key at m_keyFile. True means that a file now stands under that name, though
// it may be one another process made first, so the caller has to read it back instead of assuming
// these bytes.
bool SecretStore::CreateKey(std::string* error) const {
    if (!EnsurePrivateDirectory(DirectoryOf(m_keyFile), error)) {
        return false;
    }
    KeyBytes key;
    key.bytes.resize(kKeySize);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&key.bytes[0]), static_cast<int>(kKeySize)) != 1) {
        SetError(error, "no random bytes for a new key");
        return false;
    }
    // Written whole under a private name, then linked into place: another
    // process never sees a half-written key, and an existing key is kept.
    std::string temporary = m_keyFile + ".XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "cannot create key file " + m_keyFile + ": " + strerror(errno));
        return false;
    }
    // The steps stop at the first failure, and a short write counts as one. fsync comes before the
    // link so that the final name is not given to contents still waiting to reach the disk.
    const bool written =
        fchmod(fd, 0600) == 0 &&
        write(fd, key.bytes.data(), key.bytes.size()) == static_cast<ssize_t>(key.bytes.size()) &&
        fsync(fd) == 0;
    close(fd);
    // link, unlike rename, does not replace an existing file. EEXIST counts as success because
    // another process has won the race, and its key is the one to use.
    const bool linked = written && (link(temporary.c_str(), m_keyFile.c_str()) == 0 || errno == EEXIST);
    // Saved before unlink, which may overwrite errno.
    const int linkErrno = errno;
    // The temporary name goes in every case; after a successful link the file lives on under its
    // final name.
    unlink(temporary.c_str());
    if (!linked) {
        SetError(error, "cannot create key file " + m_keyFile + ": " + strerror(linkErrno));
    }
    return linked;
}

// Fills key with exactly kKeySize bytes or returns false. Owner and mode are checked on the open
// descriptor, not on the path, so the file that was checked is the file that is read.
bool SecretStore::LoadKey(std::string* key, bool createWhenMissing, std::string* error) const {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    int fd = open(m_keyFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && createWhenMissing) {
        if (!CreateKey(error)) {
            return false;
        }
        // Opened again by name, since the key there may come from another process.
        fd = open(m_keyFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        SetError(error, "cannot open key file " + m_keyFile + ": " + strerror(errno));
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        SetError(error, "key file " + m_keyFile + " is not a regular file");
        return false;
    }
    if (info.st_uid != geteuid()) {
        close(fd);
        SetError(error, "key file " + m_keyFile + " belongs to another user");
        return false;
    }
    // Any permission bit for group or others is refused: 0640 & 077 leaves 040, while 0600 leaves
    // 0.
    if ((info.st_mode & 077) != 0) {
        close(fd);
        SetError(error, "key file " + m_keyFile + " is open to other users; refusing it");
        return false;
    }
    // One byte more than a key is asked for, so a file that is too long shows up as a read of 33
    // instead of passing as a key of 32.
    key->assign(kKeySize + 1, '\0');
    const ssize_t got = read(fd, &(*key)[0], key->size());
    close(fd);
    if (got != static_cast<ssize_t>(kKeySize)) {
        OPENSSL_cleanse(&(*key)[0], key->size());
        key->clear();
        SetError(error, "key file " + m_keyFile + " does not hold a key");
        return false;
    }
    key->resize(kKeySize);
    return true;
}

std::optional<std::string> SecretStore::Protect(const std::string& secret, std::string* error) const {
    KeyBytes key;
    if (!LoadKey(&key.bytes, true, error)) {
        return std::nullopt;
    }
    // Nonce, ciphertext and tag share one buffer. GCM adds no padding, so a 5-byte secret takes 12
    // + 5 + 16 = 33 bytes, which become 44 base64 characters after the prefix.
    std::string sealed(kNonceSize + secret.size() + kTagSize, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(&sealed[0]);
    auto* cipherText = nonce + kNonceSize;
    // A new nonce for each call: repeating one under the same key would break GCM. It also means
    // that sealing the same secret twice gives different texts.
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) {
        SetError(error, "no random bytes for a nonce");
        return std::nullopt;
    }
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    // The order is fixed by GCM: key and nonce, then the prefix as authenticated data (null
    // output), then the text, and the tag after the final step. The second update overwrites the
    // length left by the first.
    const bool ok =
        context &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.bytes.data()), nonce) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(kPrefix),
                          static_cast<int>(strlen(kPrefix))) == 1 &&
        EVP_EncryptUpdate(context.get(), cipherText, &length,
                          reinterpret_cast<const unsigned char*>(secret.data()),
                          static_cast<int>(secret.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), cipherText + length, &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            cipherText + secret.size()) == 1;
    if (!ok) {
        SetError(error, "encryption failed");
        return std::nullopt;
    }
    return kPrefix + Base64Encode(sealed);
}

std::optional<std::string> SecretStore::Unprotect(const std::string& stored, std::string* error) const {
    const size_t prefixLength = strlen(kPrefix);
    // compare clamps to the length of stored, so a text shorter than the prefix simply does not
    // match.
    if (stored.compare(0, prefixLength, kPrefix) != 0) {
        SetError(error, "not a protected value");
        return std::nullopt;
    }
    const auto sealed = Base64Decode(stored.substr(prefixLength));
    // 28 bytes, a nonce and a tag with nothing between them, is a sealed empty secret and
    // therefore valid.
    if (!sealed || sealed->size() < kNonceSize + kTagSize) {
        SetError(error, "protected value is damaged");
        return std::nullopt;
    }
    KeyBytes key;
    // No key is created here, as a new one could not open an old value.
    if (!LoadKey(&key.bytes, false, error)) {
        return std::nullopt;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed->data());
    const auto* cipherText = nonce + kNonceSize;
    const size_t cipherLength = sealed->size() - kNonceSize - kTagSize;
    std::string secret(cipherLength, '\0');
    auto* plain = reinterpret_cast<unsigned char*>(&secret[0]);
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    // Mirrors the calls in Protect. The expected tag must be set before EVP_DecryptFinal_ex, which
    // does the comparison; until that succeeds the bytes in secret are unverified.
    const bool ok =
        context &&
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.bytes.data()), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(kPrefix),
                          static_cast<int>(prefixLength)) == 1 &&
        EVP_DecryptUpdate(context.get(), plain, &length, cipherText, static_cast<int>(cipherLength)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                            const_cast<unsigned char*>(cipherText + cipherLength)) == 1 &&
        EVP_DecryptFinal_ex(context.get(), plain + length, &finalLength) == 1;
    if (!ok) {
        // The buffer may already hold decrypted bytes that failed the check, so they are wiped,
        // not returned.
        OPENSSL_cleanse(&secret[0], secret.size());
        SetError(error, "protected value does not decrypt with this user's key");
        return std::nullopt;
    }
    return secret;
}

// The result alone does not tell a failed value from a secret that really is empty; the log line
// does. log may be an empty function.
std::string SecretStore::Reveal(const std::string& stored, const std::string& valueName,
                                const std::function<void(const std::string&)>& log) const {
    if (stored.empty()) {
        return std::string();
    }
    std::string error;
    auto secret = Unprotect(stored, &error);
    if (!secret) {
        if (log) {
            log("The stored value of \"" + valueName + "\" could not be read back (" + error +
                "); using an empty one.");
        }
        return std::string();
    }
    return *secret;
}

}  // namespace pvplatform
