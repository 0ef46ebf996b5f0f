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

// Masks the text of <name>...</name> elements.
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
    static const char* const kKeys[] = {
        "session_key=", "password=", "tokened_password=", "api_key=", "token="};
    static const char kMask[] = "********";
    std::string masked = text;
    for (const char* key : kKeys) {
        const std::size_t key_length = std::strlen(key);
        for (std::size_t pos = masked.find(key); pos != std::string::npos; pos = masked.find(key, pos)) {
            // Only whole key names: "tokened_password=" must not be taken for "password=" halfway.
            const bool whole = pos == 0 || masked[pos - 1] == '&' || masked[pos - 1] == '?';
            pos += key_length;
            if (!whole) {
                continue;
            }
            std::size_t end = masked.find_first_of("&\r\n \t", pos);
            if (end == std::string::npos) {
                end = masked.size();
            }
            if (end > pos) {
                masked.replace(pos, end - pos, kMask);
                pos += sizeof kMask - 1;
            }
        }
    }
    // Elements of replies whose text is a secret; a reply cut inside one masks to its end.
    for (const char* name : {"session_key", "token"}) {
        const std::string open = "<" + std::string(name) + ">";
        const std::string close = "</" + std::string(name) + ">";
        for (std::size_t pos = masked.find(open); pos != std::string::npos; pos = masked.find(open, pos)) {
            pos += open.size();
            const std::size_t end = masked.find(close, pos);
            if (end == std::string::npos) {
                masked.replace(pos, std::string::npos, kMask);
                break;
            }
            if (end > pos) {
                masked.replace(pos, end - pos, kMask);
                pos += sizeof kMask - 1;
            }
        }
    }
    return masked;
}

}  // namespace core

std::string MaskReplySecrets(const std::string& text) {
    std::string masked = core::MaskSecrets(text);
    for (const char* name : {"password", "tokened_password", "session_key"}) {
        MaskAttributes(masked, name);
    }
    MaskElements(masked, "password");
    MaskElements(masked, "tokened_password");
    return masked;
}

}  // namespace libpvapi
