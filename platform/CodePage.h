#pragma once

// The system's 8-bit character set ("code page"): the character set of the
// user's locale as the C library reports it (UTF-8 normally), or one named
// explicitly, with conversions to and from wide text through iconv.

#include <optional>
#include <string>
#include <string_view>

namespace pvplatform {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

class CodePage {
public:
    // The user's locale (LC_ALL, LC_CTYPE, LANG), else the process's current one.
    CodePage();
    // A character set by its iconv name, "ISO-8859-15" say.
    explicit CodePage(std::string charset);

    const std::string& Name() const { return m_charset; }
    // Null when the text holds a character the set has no byte form for, or
    // the set is unknown.
    std::optional<std::string> FromWide(const std::wstring& text) const;
    std::optional<std::wstring> ToWide(const std::string& bytes) const;

    static std::string SystemCharset();

private:
    std::string m_charset;
};

}  // namespace pvplatform
