#pragma once

// Texts the result handling reads from the service or the network, and texts
// it writes to the debug log, without a window: decimal figures, the
// key=value lines of a finished upload, addresses that may be opened in a
// browser, folder comparison and the masked form of a session key.

#include <wx/string.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// A decimal figure (an optional minus, digits) after trimming blanks and line
// ends; anything else (empty, other characters, out of the 64-bit range) has
// no value.
std::optional<int64_t> StringToInt64(const wxString& text);

// The "key=value" lines of a reply, split at "\n"; the value is the text after
// the line's last "=", and a later line with the same key wins. Lines without
// "=" are left out.
std::map<wxString, wxString> ReadReplyLines(const wxString& reply);

// The HTTP status a failed transfer's text ends with (its last line, " -> Server
// responded with error code N"); none when that line names no status.
std::optional<int> ServerErrorStatus(const wxString& message);

// The address of a redirection ("redirect outside: ADDRESS"), without the
// blanks and line ends around it.
wxString RedirectAddress(const wxString& message);
// Only an http or https address may be handed to the web browser.
bool IsBrowsableAddress(const wxString& address);

// The two paths name the same folder once made absolute and normalised
// (".", "..", doubled and trailing separators).
bool IsSameFolder(const wxString& first, const wxString& second);

// The text as the debug log may show it: secrets and the token part of the
// service's file addresses (a download link, an upload address) masked.
wxString MaskedForLog(const wxString& text);
// MaskedForLog of a text given in UTF-8, in UTF-8.
std::string MaskedForLogUtf8(std::string_view text);

// A session key as the debug log may show it: a short fingerprint that tells
// two keys apart without revealing either.
std::string MaskSessionKey(const std::string& key);
