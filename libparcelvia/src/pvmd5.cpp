/*
 * Computes MD5 digests through OpenSSL's EVP interface and builds the hexadecimal login strings
 * from them. One context carries the state from Init through the Update calls to Final, and after
 * Final it needs Init again before it takes new data. A failing OpenSSL call surfaces as a
 * ServiceError.
 */
#include "pvmd5.h"

#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>

#include "libparcelviaapi.h"

namespace libpvapi {

void MD5::ContextDeleter::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

MD5::MD5() : m_context(EVP_MD_CTX_new()) {
    if (!m_context) {
        throw ServiceError("MD5: no digest context");
    }
    Init();
}

MD5::~MD5() = default;

void MD5::Init() {
    if (EVP_DigestInit_ex(m_context.get(), EVP_md5(), nullptr) != 1) {
        throw ServiceError("MD5 is not available");
    }
}

void MD5::Update(const void* bytes, std::size_t size) {
    if (EVP_DigestUpdate(m_context.get(), bytes, size) != 1) {
        throw ServiceError("MD5 update failed");
    }
}

MD5::Digest MD5::Final() {
    Digest digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(m_context.get(), digest.data(), &size) != 1 || size != digest.size()) {
        throw ServiceError("MD5 final failed");
    }
    return digest;
}

std::string MD5Hex(const std::string& text) {
    MD5 md5;
    md5.Update(text.data(), std::strlen(text.c_str()));
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    for (const unsigned char byte : md5.Final()) {
        // High half first, so the byte 0xa7 becomes "a7".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0f];
    }
    return hex;
}

std::string TokenedPassword(const std::string& token, const std::string& password) {
    // The inner digest joins the token as 32 hexadecimal characters, not as 16 raw bytes.
    return MD5Hex(token + MD5Hex(password));
}

}  // namespace libpvapi
