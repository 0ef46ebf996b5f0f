// Masking of secrets: passwords, session keys, API keys, login tokens, upload identifiers and the token part
// of the service's file addresses never reach a log, a stored request text or a message, whether they
// stand in a query text, in a reply or in an address.
//
// The forms masked are those the readers of this program take values from: a reply element or attribute
// is read by the XML parser whatever white space, attributes, namespace prefix, quotes, comments or
// CDATA sections surround it, and a query key by any server whatever its letter case, its percent-escapes
// and the separator ("&", ";", an XML "&amp;") before it. Texts that quote a secret in other forms are
// masked too: "name: value", "name = value" and quoted pairs ('"name": "value"'). A name counts as secret
// when it ends in one of the secret names ("file_password", "x:session_key"), so that a value is rather
// masked once too often than shown once. An address of any scheme, also one written percent-encoded
// (a query value that holds an address), keeps only its scheme, host and file name.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "libpvapicore.h"
#include "pvrequest.h"

namespace libpvapi {

namespace {

constexpr const char kMask[] = "********";
constexpr std::size_t kMaskLength = sizeof kMask - 1;

// "tokened_password" ends in "password".
constexpr const char* kSecretNames[] = {"session_key", "password", "api_key", "token", "upload_identifier"};

// Query keys of a file address that the client itself writes and that hold nothing secret; every other
// value of such an address is the service's (its token) and is masked.
constexpr const char* kPlainAddressKeys[] = {
    "max_file_size",     "userfile",        "description",  "folder_id", "recipient_email",
    "recipient_message", "notify_uploader", "redirect_url", "chunked",   "filesize"};

// The address a refused redirect names is outside the service: it is shown to the user, who may open it.
constexpr const char kOutsideMarker[] = "redirect outside: ";

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The name text[begin, end) in lower case, with its percent-escapes decoded (libcurl's decoder, as for
// every other escape of the library).
std::string NormalName(const std::string& text, std::size_t begin, std::size_t end) {
    std::string name;
    int length = 0;
    char* decoded = curl_easy_unescape(nullptr, text.data() + begin, static_cast<int>(end - begin), &length);
    if (decoded != nullptr) {
        name.assign(decoded, static_cast<std::size_t>(length));
        curl_free(decoded);
    } else {
        name = text.substr(begin, end - begin);
    }
    for (char& c : name) {
        c = Lower(c);
    }
    return name;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const std::size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

bool IsSecretName(const std::string& normal_name) {
    for (const char* secret : kSecretNames) {
        if (EndsWith(normal_name, secret)) {
            return true;
        }
    }
    return false;
}

// IsSecretName of the name text[begin, end), without decoding a name that holds no escape.
bool EndsInSecretName(const std::string& text, std::size_t begin, std::size_t end) {
    if (text.find('%', begin) < end) {
        return IsSecretName(NormalName(text, begin, end));
    }
    for (const char* secret : kSecretNames) {
        const std::size_t length = std::strlen(secret);
        if (end - begin >= length &&
            std::equal(secret, secret + length, text.begin() + static_cast<std::ptrdiff_t>(end - length),
                       [](char wanted, char given) { return wanted == Lower(given); })) {
            return true;
        }
    }
    return false;
}

bool IsPlainAddressKey(const std::string& normal_name) {
    for (const char* plain : kPlainAddressKeys) {
        if (normal_name == plain) {
            return true;
        }
    }
    return false;
}

// Replaces text[begin, end) with the mask; returns the position after the mask (or `end` when there was
// nothing to mask).
std::size_t MaskRange(std::string& text, std::size_t begin, std::size_t end) {
    if (end <= begin) {
        return end;
    }
    if (text.compare(begin, end - begin, kMask) == 0) {
        return end;
    }
    text.replace(begin, end - begin, kMask);
    return begin + kMaskLength;
}

// ---------------------------------------------------------------------------------------------------------
// Query keys: "name=value" wherever a key may begin.

bool EndsQueryKey(char c) {
    return c == '=' || c == '&' || c == ';' || c == '?' || c == '#' || c == '/' || c == '<' || c == '>' ||
           c == '"' || c == '\'' || IsSpace(c);
}

bool BeginsQueryKey(const std::string& text, std::size_t pos) {
    if (pos == 0) {
        return true;
    }
    const char before = text[pos - 1];
    // ";" also ends the "&amp;" of a query written inside XML.
    return before == '?' || before == '&' || before == ';' || before == '"' || before == '\'' ||
           IsSpace(before);
}

bool EndsQueryValue(char c) {
    return c == '&' || c == '"' || c == '\'' || c == '<' || c == '>' || IsSpace(c);
}

void MaskQueryValues(std::string& text) {
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (EndsQueryKey(text[pos]) || !BeginsQueryKey(text, pos)) {
            continue;
        }
        std::size_t key_end = pos;
        while (key_end < text.size() && !EndsQueryKey(text[key_end])) {
            ++key_end;
        }
        if (key_end >= text.size() || text[key_end] != '=') {
            pos = key_end > pos ? key_end - 1 : pos;
            continue;
        }
        if (!IsSecretName(NormalName(text, pos, key_end))) {
            pos = key_end;
            continue;
        }
        std::size_t value_end = key_end + 1;
        while (value_end < text.size() && !EndsQueryValue(text[value_end])) {
            ++value_end;
        }
        pos = MaskRange(text, key_end + 1, value_end);
        pos = pos > 0 ? pos - 1 : pos;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Named values in other texts: "name: value", "name = value", '"name": "value"', "'name'='value'".

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.' || c == '%';
}

bool EndsNamedValue(char c) {
    return c == '&' || c == ';' || c == ',' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '}' ||
           c == ']' || IsSpace(c);
}

void SkipBlanks(const std::string& text, std::size_t& pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
        ++pos;
    }
}

void MaskNamedValues(std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!IsNameChar(text[pos])) {
            ++pos;
            continue;
        }
        const std::size_t name_begin = pos;
        while (pos < text.size() && IsNameChar(text[pos])) {
            ++pos;
        }
        std::size_t at = pos;
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
            ++at;  // the name's closing quote
        }
        SkipBlanks(text, at);
        // Most words are followed by neither: their names are not looked at.
        if (at >= text.size() || (text[at] != ':' && text[at] != '=') ||
            !EndsInSecretName(text, name_begin, pos)) {
            continue;
        }
        ++at;
        SkipBlanks(text, at);
        std::size_t value_end = at;
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
            // A quote left open ends with its line: it must not swallow the next line's names.
            const char ends[] = {text[at++], '\n', '\r', '\0'};
            value_end = std::min(text.find_first_of(ends, at), text.size());
        } else {
            while (value_end < text.size() && !EndsNamedValue(text[value_end])) {
                ++value_end;
            }
        }
        pos = MaskRange(text, at, value_end);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Markup: attributes and elements named as secrets.

bool EndsMarkupName(char c) {
    return c == '>' || c == '/' || c == '=' || c == '<' || IsSpace(c);
}

// The position after the end of a construct that begins at `pos` with `open` and ends with `close`
// (the end of the text when it is cut off).
std::size_t SkipPast(const std::string& text, std::size_t pos, const char* open, const char* close) {
    const std::size_t end = text.find(close, pos + std::strlen(open));
    return end == std::string::npos ? text.size() : end + std::strlen(close);
}

// At `pos` (a "<"), a comment, a CDATA section, a declaration or a processing instruction: the position
// after it; otherwise `pos`.
std::size_t SkipOpaque(const std::string& text, std::size_t pos) {
    if (text.compare(pos, 4, "<!--") == 0) {
        return SkipPast(text, pos, "<!--", "-->");
    }
    if (text.compare(pos, 9, "<![CDATA[") == 0) {
        return SkipPast(text, pos, "<![CDATA[", "]]>");
    }
    if (text.compare(pos, 2, "<?") == 0) {
        return SkipPast(text, pos, "<?", "?>");
    }
    if (text.compare(pos, 2, "<!") == 0) {
        return SkipPast(text, pos, "<!", ">");
    }
    return pos;
}

// Whether `text` holds the tag name `name` at `pos`, ended by white space, "/", ">" or the text's end.
bool NameAt(const std::string& text, std::size_t pos, const std::string& name) {
    if (text.compare(pos, name.size(), name) != 0) {
        return false;
    }
    const std::size_t after = pos + name.size();
    return after >= text.size() || text[after] == '>' || text[after] == '/' || IsSpace(text[after]);
}

// Where the content of the element `name` that begins at `pos` ends: at its own closing tag, past any
// nested element of the same name, comment or CDATA section; the end of the text when it has none.
std::size_t ContentEnd(const std::string& text, std::size_t pos, const std::string& name) {
    int depth = 1;
    while (pos < text.size()) {
        const std::size_t open = text.find('<', pos);
        if (open == std::string::npos) {
            return text.size();
        }
        const std::size_t skipped = SkipOpaque(text, open);
        if (skipped != open) {
            pos = skipped;
            continue;
        }
        if (text.compare(open, 2, "</") == 0 && NameAt(text, open + 2, name)) {
            if (--depth == 0) {
                return open;
            }
        } else if (NameAt(text, open + 1, name)) {
            const std::size_t close = text.find('>', open);
            if (close == std::string::npos) {
                return text.size();
            }
            if (text[close - 1] != '/') {
                ++depth;
            }
            pos = close + 1;
            continue;
        }
        pos = open + 1;
    }
    return text.size();
}

// Masks the secret attributes of the start tag at `pos` (just after its "<"); returns the position after
// the tag and tells whether it was closed by ">" without "/".
std::size_t MaskAttributes(std::string& text, std::size_t pos, bool& has_content) {
    has_content = false;
    while (pos < text.size()) {
        while (pos < text.size() && IsSpace(text[pos])) {
            ++pos;
        }
        if (pos >= text.size()) {
            break;
        }
        if (text[pos] == '>') {
            has_content = true;
            return pos + 1;
        }
        if (text[pos] == '/' || text[pos] == '<') {
            if (text[pos] == '<') {
                return pos;  // a tag cut short by the next one
            }
            if (pos + 1 < text.size() && text[pos + 1] == '>') {
                return pos + 2;
            }
            ++pos;
            continue;
        }
        const std::size_t name_begin = pos;
        while (pos < text.size() && !EndsMarkupName(text[pos])) {
            ++pos;
        }
        if (pos == name_begin) {
            ++pos;  // a stray "="
            continue;
        }
        const bool secret = IsSecretName(NormalName(text, name_begin, pos));
        while (pos < text.size() && IsSpace(text[pos])) {
            ++pos;
        }
        if (pos >= text.size() || text[pos] != '=') {
            continue;
        }
        ++pos;
        while (pos < text.size() && IsSpace(text[pos])) {
            ++pos;
        }
        if (pos >= text.size()) {
            break;
        }
        std::size_t value_begin = pos;
        std::size_t value_end = pos;
        std::size_t after = pos;
        if (text[pos] == '"' || text[pos] == '\'') {
            value_begin = pos + 1;
            value_end = text.find(text[pos], value_begin);
            value_end = value_end == std::string::npos ? text.size() : value_end;
            after = value_end + 1;
        } else {
            while (value_end < text.size() && !IsSpace(text[value_end]) && text[value_end] != '>') {
                ++value_end;
            }
            after = value_end;
        }
        if (secret) {
            const std::size_t masked_end = MaskRange(text, value_begin, value_end);
            after = after - value_end + masked_end;
        }
        pos = after;
    }
    return text.size();
}

void MaskMarkup(std::string& text) {
    std::size_t pos = text.find('<');
    while (pos != std::string::npos && pos < text.size()) {
        const std::size_t skipped = SkipOpaque(text, pos);
        if (skipped != pos) {
            pos = text.find('<', skipped);
            continue;
        }
        const std::size_t name_begin = pos + 1;
        if (name_begin >= text.size() || EndsMarkupName(text[name_begin]) || text[name_begin] == '/') {
            pos = text.find('<', name_begin);
            continue;
        }
        std::size_t name_end = name_begin;
        while (name_end < text.size() && !EndsMarkupName(text[name_end])) {
            ++name_end;
        }
        const std::string name = text.substr(name_begin, name_end - name_begin);
        bool has_content = false;
        std::size_t after = MaskAttributes(text, name_end, has_content);
        if (has_content && IsSecretName(NormalName(name, 0, name.size()))) {
            after = MaskRange(text, after, ContentEnd(text, after, name));
        }
        pos = text.find('<', after);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Addresses: a file address of the service keeps its scheme, host and last path segment (the file name);
// the rest of its path, its user information, its query values (but the client's own fields) and its
// fragment are its token. A request to the endpoint (an address with a "method" key) keeps everything
// but its secret keys.

bool IsSchemeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// Where the scheme of the address whose "://" (or percent-encoded "%3A%2F%2F") is at `separator`
// begins: a letter, then letters, digits, "+", "-" or "."; npos when there is none.
std::size_t SchemeStart(const std::string& text, std::size_t separator) {
    std::size_t start = separator;
    while (start > 0 && IsSchemeChar(text[start - 1])) {
        --start;
    }
    while (start < separator && std::isalpha(static_cast<unsigned char>(text[start])) == 0) {
        ++start;
    }
    return start < separator ? start : std::string::npos;
}

bool EndsAddress(char c) {
    return c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' || IsSpace(c);
}

// Whether the query address[begin, end) has a "method" key: a request to the endpoint.
bool IsServiceRequest(const std::string& address, std::size_t begin, std::size_t end) {
    for (std::size_t piece = begin; piece < end;) {
        const std::size_t piece_end = std::min(address.find_first_of("&;", piece), end);
        const std::size_t equals = address.find('=', piece);
        if (equals < piece_end && NormalName(address, piece, equals) == "method") {
            return true;
        }
        piece = piece_end + 1;
    }
    return false;
}

// The address with its token part masked (see above).
std::string MaskedAddress(const std::string& address, std::size_t scheme_length) {
    const std::size_t authority = scheme_length;
    const std::size_t authority_end = std::min(address.find_first_of("/?#", authority), address.size());
    const std::size_t query = std::min(address.find_first_of("?#", authority_end), address.size());
    const std::size_t fragment = std::min(address.find('#', query), address.size());
    const std::size_t query_begin = query < fragment ? query + 1 : fragment;
    if (IsServiceRequest(address, query_begin, fragment)) {
        return address;
    }
    std::string masked = address.substr(0, authority);
    const std::size_t at = address.rfind('@', authority_end);
    if (at != std::string::npos && at >= authority && at < authority_end) {
        masked += kMask + address.substr(at, authority_end - at);
    } else {
        masked += address.substr(authority, authority_end - authority);
    }
    std::size_t path_end = query;
    while (path_end > authority_end + 1 && address[path_end - 1] == '/') {
        --path_end;
    }
    const std::size_t last_slash = address.rfind('/', path_end - 1);
    if (path_end > authority_end && last_slash != std::string::npos && last_slash > authority_end) {
        masked += "/" + std::string(kMask) + address.substr(last_slash, query - last_slash);
    } else {
        masked += address.substr(authority_end, query - authority_end);
    }
    if (query < fragment) {
        masked += '?';
        std::size_t piece = query_begin;
        while (piece <= fragment) {
            std::size_t piece_end = piece;
            while (piece_end < fragment && address[piece_end] != '&' && address[piece_end] != ';') {
                ++piece_end;
            }
            const std::size_t equals = address.find('=', piece);
            if (equals < piece_end && equals + 1 < piece_end &&
                !IsPlainAddressKey(NormalName(address, piece, equals))) {
                masked += address.substr(piece, equals + 1 - piece) + kMask;
            } else {
                masked += address.substr(piece, piece_end - piece);
            }
            if (piece_end < fragment) {
                masked += address[piece_end];
            }
            piece = piece_end + 1;
        }
    }
    if (fragment < address.size()) {
        masked += fragment + 1 < address.size() ? "#" + std::string(kMask) : std::string("#");
    }
    return masked;
}

// Masks the token part of the address that begins at `pos`; returns the position after it.
std::size_t MaskAddressAt(std::string& text, std::size_t pos, std::size_t scheme_length) {
    std::size_t end = pos + scheme_length;
    while (end < text.size() && !EndsAddress(text[end])) {
        ++end;
    }
    constexpr std::size_t kMarkerLength = sizeof kOutsideMarker - 1;
    if (pos >= kMarkerLength && text.compare(pos - kMarkerLength, kMarkerLength, kOutsideMarker) == 0) {
        return end;
    }
    const std::string masked = MaskedAddress(text.substr(pos, end - pos), scheme_length);
    text.replace(pos, end - pos, masked);
    return pos + masked.size();
}

void MaskAddresses(std::string& text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t found = text.find("://", pos);
        if (found == std::string::npos) {
            return;
        }
        const std::size_t start = SchemeStart(text, found);
        if (start == std::string::npos) {
            pos = found + 3;
            continue;
        }
        pos = MaskAddressAt(text, start, found + 3 - start);
    }
}

// The position of the next percent-encoded "://" ("%3A%2F%2F" in any letter case) from `pos`.
std::size_t FindEncodedSeparator(const std::string& text, std::size_t pos) {
    static const std::string kSeparator = "%3a%2f%2f";
    for (; pos + kSeparator.size() <= text.size(); ++pos) {
        std::size_t i = 0;
        while (i < kSeparator.size() && Lower(text[pos + i]) == kSeparator[i]) {
            ++i;
        }
        if (i == kSeparator.size()) {
            return pos;
        }
    }
    return std::string::npos;
}

// The next percent-encoded "/" ("%2F") in text[pos, end), or `end`.
std::size_t FindEncodedSlash(const std::string& text, std::size_t pos, std::size_t end) {
    for (; pos + 3 <= end; ++pos) {
        if (text[pos] == '%' && text[pos + 1] == '2' && Lower(text[pos + 2]) == 'f') {
            return pos;
        }
    }
    return end;
}

// An address written percent-encoded, as a query value holds one: it keeps its scheme, host and file
// name; the path before the name and anything after an encoded "?" or "#" are masked.
void MaskEncodedAddresses(std::string& text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t found = FindEncodedSeparator(text, pos);
        if (found == std::string::npos) {
            return;
        }
        const std::size_t start = SchemeStart(text, found);
        const std::size_t authority = found + 9;
        if (start == std::string::npos) {
            pos = authority;
            continue;
        }
        std::size_t end = authority;
        while (end < text.size() && !EndsAddress(text[end]) && text[end] != '&') {
            ++end;
        }
        std::size_t query = end;
        for (const char* mark : {"%3f", "%23"}) {
            for (std::size_t at = authority; at + 3 <= query; ++at) {
                if (text[at] == '%' && text[at + 1] == mark[1] && Lower(text[at + 2]) == mark[2]) {
                    query = at;
                    break;
                }
            }
        }
        const std::size_t path = FindEncodedSlash(text, authority, query);
        std::string masked = text.substr(start, path - start);
        std::size_t last = path;
        for (std::size_t at = path; at < query; at = FindEncodedSlash(text, at + 3, query)) {
            last = at;
        }
        if (last > path) {
            masked += "%2F" + std::string(kMask);
        }
        masked += text.substr(last, query - last);
        if (query < end) {
            masked += text.substr(query, 3) + kMask;
        }
        text.replace(start, end - start, masked);
        pos = start + masked.size();
    }
}

}  // namespace

namespace core {

std::string MaskSecrets(const std::string& text) {
    std::string masked = text;
    MaskAddresses(masked);
    MaskEncodedAddresses(masked);
    MaskQueryValues(masked);
    MaskNamedValues(masked);
    MaskMarkup(masked);
    return masked;
}

}  // namespace core

std::string MaskReplySecrets(const std::string& text) {
    return core::MaskSecrets(text);
}

}  // namespace libpvapi
