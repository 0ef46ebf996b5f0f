// The MD5 digest of the login (RFC 1321), over OpenSSL's EVP interface.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

struct evp_md_ctx_st;

namespace libpvapi {

class MD5 {
public:
    using Digest = std::array<unsigned char, 16>;

    MD5();  // initialised; throws std::runtime_error when the digest is not available
    ~MD5();
    MD5(const MD5&) = delete;
    MD5& operator=(const MD5&) = delete;

    void Init();
    void Update(const void* bytes, std::size_t size);
    Digest Final();

private:
    struct ContextDeleter {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> m_context;
};

// The digest of the text's bytes up to its first zero byte, as 32 lower-case hexadecimal digits.
std::string MD5Hex(const std::string& text);

// MD5Hex(token + MD5Hex(password)): proves the password without sending it.
std::string TokenedPassword(const std::string& token, const std::string& password);

}  // namespace libpvapi
