// The tests' texts: a wxString as UTF-8 bytes for comparisons and messages,
// and UTF-8 literals as wxString whatever the locale.
#pragma once

#include <wx/string.h>

#include <string>

namespace pvtest {

inline std::string Utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

inline wxString FromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

}  // namespace pvtest
