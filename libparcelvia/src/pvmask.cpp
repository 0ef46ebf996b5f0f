// Masking of secrets: passwords, session keys, API keys and login tokens never reach a log, a stored
// request text or a message, whether they stand in a query text or in a reply.
#include <cctype>
#include <cstring>
#include <string>

#include "libpvapicore.h"
#include "pvrequest.h"

namespace libpvapi {

namespace {

constexpr const char kMask[] = "********";

// Masks the values of the query key `name` (up to the next "&", white space, quote or tag); only whole key
// names, so that "tokened_password=" is not taken for "password=" halfway.
void MaskQueryValues(std::string& text, const char* name) {
    const std::string key = std::string(name) + "=";
    for (std::size_t pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos)) {
        // A query inside an XML reply has its "&" written as "&amp;".
        const bool whole = pos == 0 || text[pos - 1] == '&' || text[pos - 1] == '?' ||
                           (pos >= 5 && text.compare(pos - 5, 5, "&amp;") == 0);
        pos += key.size();
        if (!whole) {
            continue;
        }
        std::size_t end = text.find_first_of("&\r\n \t\"'<", pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > pos) {
            text.replace(pos, end - pos, kMask);
            pos += sizeof kMask - 1;
        }
    }
}

// Masks the values of the named attributes (name="..." or name='...') wherever they stand in a tag.
void MaskAttributes(std::string& text, const char* name) {
    const std::size_t name_length = std::strlen(name);
    for (std::size_t pos = text.find(name); pos != std::string::npos; pos = text.find(name, pos)) {
        const bool whole_name = pos > 0 && std::isspace(static_cast<unsigned char>(text[pos - 1])) != 0;
        std::size_t cursor = pos + name_length;
        pos = cursor;
        if (!whole_name) {
            continue;
        }
        while (cursor < text.size() && std::isspace(static_cast<unsigned char>(text[cursor]))) {
            ++cursor;
        }
        if (cursor >= text.size() || text[cursor] != '=') {
            continue;
        }
        ++cursor;
        while (cursor < text.size() && std::isspace(static_cast<unsigned char>(text[cursor]))) {
            ++cursor;
        }
        if (cursor >= text.size() || (text[cursor] != '"' && text[cursor] != '\'')) {
            continue;
        }
        const char quote = text[cursor++];
        std::size_t end = text.find(quote, cursor);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > cursor) {
            text.replace(cursor, end - cursor, kMask);
            end = cursor + sizeof kMask - 1;
        }
        pos = end;
    }
}

// Masks the text of <name>...</name> elements; a reply cut inside one masks to its end.
void MaskElements(std::string& text, const std::string& name) {
    const std::string open = "<" + name + ">";
    const std::string close = "</" + name + ">";
    for (std::size_t pos = text.find(open); pos != std::string::npos; pos = text.find(open, pos)) {
        pos += open.size();
        std::size_t end = text.find(close, pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > pos) {
            text.replace(pos, end - pos, kMask);
            pos += sizeof kMask - 1;
        }
    }
}
}  // namespace

namespace core {

std::string MaskSecrets(const std::string& text) {
    // The one list of secrets: their values are masked as query keys, as attributes and as elements, so
    // that a query, a reply and a log that holds both are masked alike.
    static const char* const kSecretNames[] = {"session_key", "password", "tokened_password", "api_key",
                                               "token"};
    std::string masked = text;
    for (const char* name : kSecretNames) {
        MaskQueryValues(masked, name);
        MaskAttributes(masked, name);
        MaskElements(masked, name);
    }
    return masked;
}

}  // namespace core

std::string MaskReplySecrets(const std::string& text) {
    return core::MaskSecrets(text);
}

}  // namespace libpvapi
