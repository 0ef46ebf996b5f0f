#include "PVSavedQueue.h"

#include <limits>

#include "PVMiscFunctions.h"

wxString EscapeQueueText(const wxString& text) {
    wxString out;
    out.reserve(text.length());
    for (const wxUniChar c : text) {
        if (c == '%') {
            out += "%25";
        } else if (c == '|') {
            out += "%7C";
        } else {
            out += c;
        }
    }
    return out;
}

wxString UnescapeQueueText(const wxString& text) {
    wxString out;
    out.reserve(text.length());
    for (size_t i = 0; i < text.length(); ++i) {
        if (text[i] == '%' && i + 2 < text.length()) {
            const wxString group = text.Mid(i + 1, 2).Upper();
            if (group == "25") {
                out += '%';
                i += 2;
                continue;
            }
            if (group == "7C") {
                out += '|';
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

uint64_t ParseSavedNumber(const wxString& text) {
    uint64_t value = 0;
    for (const wxUniChar c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        const uint64_t digit = static_cast<uint64_t>(c.GetValue() - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            return 0;
        }
        value = value * 10 + digit;
    }
    return value;
}

namespace {

wxString Flag(bool value) {
    return value ? "1" : "0";
}

wxString Number(uint64_t value) {
    return wxString::Format("%llu", static_cast<unsigned long long>(value));
}

}  // namespace

bool FormatSavedEntry(const PVSavedEntry& entry, const PVProtect& protect, wxString& value) {
    wxString stored;
    if (!entry.password.empty() && !protect(entry.password, stored)) {
        return false;
    }
    const wxString fields[] = {
        entry.upload ? "U" : "D",
        EscapeQueueText(entry.url),
        EscapeQueueText(entry.file),
        EscapeQueueText(entry.destination),
        EscapeQueueText(entry.maxFileSize),
        EscapeQueueText(entry.id),
        EscapeQueueText(entry.extraInfo),
        Number(entry.transferred),
        EscapeQueueText(entry.description),
        EscapeQueueText(stored),
        EscapeQueueText(entry.recipients),
        Flag(entry.finished),
        Number(entry.depth),
        EscapeQueueText(entry.remoteOrKind),
        EscapeQueueText(entry.rowDestination),
        Number(entry.size),
        Flag(entry.includeSubfolders),
        Flag(entry.shared),
    };
    value.clear();
    for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i) {
        if (i > 0) {
            value += "|";
        }
        value += fields[i];
    }
    return true;
}

PVSavedEntry ParseSavedEntry(const wxString& value, const PVReveal& reveal, std::vector<wxString>* problems) {
    const auto problem = [problems](const wxString& text) {
        if (problems != nullptr) {
            problems->push_back(text);
        }
    };
    if (value.empty()) {
        problem("!value.IsEmpty()");
    }
    // Every field, empty ones and a last empty one included.
    std::vector<wxString> fields;
    if (!value.empty()) {
        size_t start = 0;
        for (;;) {
            const size_t bar = value.find('|', start);
            if (bar == wxString::npos) {
                fields.push_back(value.Mid(start));
                break;
            }
            fields.push_back(value.Mid(start, bar - start));
            start = bar + 1;
        }
    }
    size_t next = 0;
    const auto has = [&] { return next < fields.size(); };
    const auto required = [&]() -> wxString {
        if (!has()) {
            problem("tkz.HasMoreTokens()");
            return wxString();
        }
        return fields[next++];
    };
    PVSavedEntry entry;
    entry.upload = has() && fields[next] == "U";
    if (has()) {
        ++next;
    } else {
        problem("tkz.HasMoreTokens()");
    }
    entry.url = UnescapeQueueText(required());
    entry.file = UnescapeQueueText(required());
    entry.destination = UnescapeQueueText(required());
    entry.maxFileSize = UnescapeQueueText(required());
    entry.id = UnescapeQueueText(required());
    entry.extraInfo = UnescapeQueueText(required());
    if (has()) {
        entry.transferred = ParseSavedNumber(fields[next++]);
        if (has()) {
            entry.description = UnescapeQueueText(fields[next++]);
            if (has()) {
                const wxString stored = UnescapeQueueText(fields[next++]);
                if (!stored.empty() && !reveal(stored, entry.password)) {
                    entry.password.clear();
                    entry.passwordLost = true;
                }
                if (has()) {
                    entry.recipients = UnescapeQueueText(fields[next++]);
                    if (has()) {
                        entry.finished = fields[next++] == "1";
                        if (has()) {
                            const uint64_t depth = ParseSavedNumber(fields[next++]);
                            entry.depth = depth <= std::numeric_limits<uint32_t>::max()
                                              ? static_cast<uint32_t>(depth)
                                              : 0;
                            entry.remoteOrKind = UnescapeQueueText(required());
                            entry.rowDestination = UnescapeQueueText(required());
                            if (has()) {
                                entry.size = ParseSavedNumber(fields[next++]);
                                if (has()) {
                                    entry.includeSubfolders = fields[next++] == "1";
                                    if (has()) {
                                        entry.shared = fields[next++] == "1";
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    // Repairs: an upload that never had its address keeps its path in the
    // url; a download folder of size 0 without sub-folders is a file.
    if (entry.upload && !IsWebAddress(entry.url)) {
        entry.file = entry.url;
    }
    if (!entry.upload && !entry.includeSubfolders && entry.remoteOrKind == "1" && entry.size == 0) {
        entry.remoteOrKind = "0";
    }
    return entry;
}

wxString MaskSavedEntry(const wxString& value) {
    wxString masked;
    size_t field = 1;
    for (const wxUniChar c : value) {
        if (c == '|') {
            ++field;
            masked += c;
        } else if (field == 10) {
            if (!masked.EndsWith("***")) {
                masked += "***";
            }
        } else {
            masked += c;
        }
    }
    return masked;
}
