/*
 * Checks bytes against strict UTF-8 and converts text between wide characters and one named
 * character set through iconv. Both conversion methods go through one helper that opens a
 * descriptor, converts the whole buffer and closes the descriptor again, so no iconv state
 * outlives a call. The set's name is taken unchecked at construction; an unknown one shows up
 * later as a null result from a conversion.
 */
#include "CodePage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <vector>

namespace pvplatform {

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        unsigned int low = 0x80;   // the second byte's bounds, narrowed where a
        unsigned int high = 0xBF;  // lead byte alone would allow a bad form
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // E0 80 80 would be an overlong form of U+0000, so E0 needs a second byte from A0 up.
            // ED A0 80 would be the surrogate U+D800, so ED stops at 9F.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // The same idea for four bytes: F0 80 is overlong, and F4 90 would start at U+110000,
            // past the last code point.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text fails here, before its bytes are read: E2 82
        // alone gives 0 + 3 > 2.
        if (i + length > bytes.size()) {
            return false;
        }
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < low || second > high) {
            return false;
        }
        for (size_t k = 2; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (next < 0x80 || next > 0xBF) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

namespace {

// Converts a whole buffer; null on any byte or character that does not convert.
std::optional<std::string> Convert(const std::string& to, const std::string& from, const char* data,
                                   size_t length) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string out;
    std::vector<char> buffer(4 * length + 16);
    char* in = const_cast<char*>(data);
    size_t inLeft = length;
    bool ok = true;
    while (ok) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        // A full output buffer (E2BIG) is no failure: what was produced goes to out, and the next
        // round resumes at the position iconv left in `in`.
        const size_t rc = iconv(cd, inLeft ? &in : nullptr, inLeft ? &inLeft : nullptr, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0) {
                // Flush any shift state of stateful sets.
                outPtr = buffer.data();
                outLeft = buffer.size();
                ok = iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
                out.append(buffer.data(), buffer.size() - outLeft);
                break;
            }
        } else if (errno != E2BIG) {
            ok = false;
        }
    }
    iconv_close(cd);
    if (!ok) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

CodePage::CodePage() : m_charset(SystemCharset()) {}

CodePage::CodePage(std::string charset) : m_charset(std::move(charset)) {}

std::string CodePage::SystemCharset() {
    if (locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
        // The name is copied into a string first, because the C library's pointer may not be used
        // after freelocale.
        std::string name = nl_langinfo_l(CODESET, user);
        freelocale(user);
        if (!name.empty()) {
            return name;
        }
    }
    return nl_langinfo(CODESET);
}

std::optional<std::string> CodePage::FromWide(const std::wstring& text) const {
    return Convert(m_charset, "WCHAR_T", reinterpret_cast<const char*>(text.data()),
                   text.size() * sizeof(wchar_t));
}

std::optional<std::wstring> CodePage::ToWide(const std::string& bytes) const {
    const auto converted = Convert("WCHAR_T", m_charset, bytes.data(), bytes.size());
    // The bytes are about to be read as wchar_t units, so a length that is no whole number of them
    // is refused.
    if (!converted || converted->size() % sizeof(wchar_t) != 0) {
        return std::nullopt;
    }
    return std::wstring(reinterpret_cast<const wchar_t*>(converted->data()),
                        converted->size() / sizeof(wchar_t));
}

}  // namespace pvplatform
