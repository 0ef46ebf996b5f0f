#include "PVSavedQueue.h"

#include "PVLocalNames.h"

#include <limits>
#include <vector>

#include "PVMiscFunctions.h"
#include "PVResultTexts.h"
#include "PVUtf8Writer.h"

namespace {

// Appends `text` with "%" as "%25" and "|" as "%7C", copying the runs
// between them whole.
void AppendEscaped(wxString& out, const wxString& text) {
    const wxStringCharType* const chars = text.wx_str();
    const size_t length = text.length();
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
        const wxStringCharType c = chars[i];
        if (c != wxS('%') && c != wxS('|')) {
            continue;
        }
        out.append(chars + run, i - run);
        out += c == wxS('%') ? wxS("%25") : wxS("%7C");
        run = i + 1;
    }
    out.append(chars + run, length - run);
}

}  // namespace

wxString EscapeQueueText(const wxString& text) {
    wxString out;
    out.reserve(text.length());
    AppendEscaped(out, text);
    return out;
}

wxString UnescapeQueueText(const wxString& text) {
    size_t run = text.find(wxS('%'));
    if (run == wxString::npos) {
        return text;
    }
    const wxStringCharType* const chars = text.wx_str();
    const size_t length = text.length();
    wxString out(chars, run);
    out.reserve(length);
    for (size_t i = run; i < length; ++i) {
        if (chars[i] != wxS('%') || i + 2 >= length) {
            continue;
        }
        const wxStringCharType high = chars[i + 1];
        const wxStringCharType low = chars[i + 2];
        wxStringCharType plain = 0;
        if (high == wxS('2') && low == wxS('5')) {
            plain = wxS('%');
        } else if (high == wxS('7') && (low == wxS('C') || low == wxS('c'))) {
            plain = wxS('|');
        } else {
            continue;
        }
        out.append(chars + run, i - run);
        out += plain;
        i += 2;
        run = i + 1;
    }
    out.append(chars + run, length - run);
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

bool FormatSavedEntry(const PVSavedEntry& entry, const PVProtect& protect, wxString& value) {
    PVSavedEntryFields fields;
    fields.upload = entry.upload;
    fields.url = &entry.url;
    fields.file = &entry.file;
    fields.destination = &entry.destination;
    fields.maxFileSize = &entry.maxFileSize;
    fields.id = &entry.id;
    fields.extraInfo = &entry.extraInfo;
    fields.transferred = entry.transferred;
    fields.description = &entry.description;
    fields.password = &entry.password;
    fields.recipients = &entry.recipients;
    fields.finished = entry.finished;
    fields.depth = entry.depth;
    fields.remoteOrKind = &entry.remoteOrKind;
    fields.rowDestination = &entry.rowDestination;
    fields.size = entry.size;
    fields.includeSubfolders = entry.includeSubfolders;
    fields.shared = entry.shared;
    std::string bytes;
    if (!FormatSavedFieldsUtf8(fields, protect, bytes)) {
        return false;
    }
    value = wxString::FromUTF8(bytes.data(), bytes.size());
    return true;
}

bool FormatSavedFieldsUtf8(const PVSavedEntryFields& entry, const PVProtect& protect, std::string& value) {
    wxString stored;
    if (!entry.password->empty() && !protect(*entry.password, stored)) {
        return false;
    }
    const wxString* const texts[] = {
        entry.url,        entry.file,         entry.destination,   entry.maxFileSize,
        entry.id,         entry.extraInfo,    entry.description,   &stored,
        entry.recipients, entry.remoteOrKind, entry.rowDestination};
    // This runs for every listed row at every save: the text is written in
    // room kept by the thread, made for the longest it can be (a character
    // takes four bytes at most, escaped three; the separators, flags and
    // numbers take less than 128), and copied into `value` once.
    size_t bound = 128;
    for (const wxString* text : texts) {
        bound += PVUtf8Writer::Room(text->length());
    }
    thread_local std::vector<char> room;
    if (room.size() < bound) {
        room.resize(bound);
    }
    char* const begin = room.data();
    PVUtf8Writer out(begin);
    bool encoded = true;
    out.Char(entry.upload ? 'U' : 'D');
    for (size_t i = 0; i < 6; ++i) {
        out.Char('|');
        encoded = out.Escaped(*texts[i]) && encoded;
    }
    out.Char('|');
    out.Number(entry.transferred);
    for (size_t i = 6; i < 9; ++i) {
        out.Char('|');
        encoded = out.Escaped(*texts[i]) && encoded;
    }
    out.Char('|');
    out.Flag(entry.finished);
    out.Char('|');
    out.Number(entry.depth);
    for (size_t i = 9; i < 11; ++i) {
        out.Char('|');
        encoded = out.Escaped(*texts[i]) && encoded;
    }
    out.Char('|');
    out.Number(entry.size);
    out.Char('|');
    out.Flag(entry.includeSubfolders);
    out.Char('|');
    out.Flag(entry.shared);
    value.assign(begin, encoded ? static_cast<size_t>(out.At() - begin) : 0);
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
        fields.reserve(18);
        const wxStringCharType* const chars = value.wx_str();
        size_t start = 0;
        for (size_t i = 0; i <= value.length(); ++i) {
            if (i == value.length() || chars[i] == wxS('|')) {
                fields.emplace_back(chars + start, i - start);
                start = i + 1;
            }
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
    entry.upload = has() && fields[next] == wxS("U");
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
                        entry.finished = fields[next++] == wxS("1");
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
                                    entry.includeSubfolders = fields[next++] == wxS("1");
                                    if (has()) {
                                        entry.shared = fields[next++] == wxS("1");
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
    if (!entry.upload && !entry.includeSubfolders && entry.remoteOrKind == wxS("1") && entry.size == 0) {
        entry.remoteOrKind = wxS("0");
    }
    return entry;
}

bool IsUploadIdentifier(const wxString& id, const wxString& address) {
    return !id.empty() && (address.Contains("UPLOAD_IDENTIFIER=" + id + "&") ||
                           address.EndsWith("UPLOAD_IDENTIFIER=" + id) ||
                           address.Contains("UPLOAD_IDENTIFIER=" + UrlEncode(id) + "&") ||
                           address.EndsWith("UPLOAD_IDENTIFIER=" + UrlEncode(id)));
}

wxString MaskSavedEntry(const wxString& value) {
    std::vector<wxString> fields;
    size_t start = 0;
    for (size_t bar = value.find('|'); bar != wxString::npos; bar = value.find('|', start)) {
        fields.push_back(value.substr(start, bar - start));
        start = bar + 1;
    }
    fields.push_back(value.substr(start));
    if (fields.size() >= 6 && IsUploadIdentifier(fields[5], fields[1])) {
        fields[5] = "********";
    }
    if (fields.size() >= 2) {
        fields[1] = MaskedForLog(fields[1]);
    }
    if (fields.size() >= 10 && !fields[9].empty()) {
        fields[9] = "***";
    }
    wxString masked;
    for (size_t i = 0; i < fields.size(); ++i) {
        masked += (i == 0 ? "" : "|") + fields[i];
    }
    return masked;
}

bool ParseJoinRecord(const wxString& stored, wxString& name) {
    name.clear();
    if (stored.empty() || SafeLocalName(stored) != stored) {
        return false;
    }
    name = stored;
    return true;
}
