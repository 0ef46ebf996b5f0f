/*
 * Turns a queue entry into one line of fields split by "|" and back, and makes a masked copy of
 * such a line for the log. Fields are known by position alone, so the formatter, the parser and
 * the masker must agree on the order. Escaping keeps "|" out of the texts, which lets a reader cut
 * at the bars first and unescape each piece afterwards. The password goes through the caller's
 * `protect` before it is written and through `reveal` after it is read.
 */
#include "PVSavedQueue.h"

#include "PVLocalNames.h"

#include <limits>
#include <string>
#include <vector>

#include "PVMiscFunctions.h"
#include "PVResultTexts.h"
#include "PVUtf8Text.h"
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
        // Copies what stands before the escaped character, then moves the start past it: "a|b%"
        // goes out as "a", "%7C", "b", "%25".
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

namespace {

// UnescapeQueueText of the `length` characters at `chars`, as a `Text`
// (a wide string, or UTF-8 bytes: the escapes are ASCII).
template <typename Text, typename Char>
Text UnescapedText(const Char* chars, size_t length) {
    const Char* const percent = std::char_traits<Char>::find(chars, length, Char('%'));
    if (percent == nullptr) {
        return Text(chars, length);
    }
    size_t run = static_cast<size_t>(percent - chars);
    Text out(chars, run);
    out.reserve(length);
    for (size_t i = run; i < length; ++i) {
        // An escape needs two characters after its "%": a "%2" at the end of the text stays as it
        // is.
        if (chars[i] != Char('%') || i + 2 >= length) {
            continue;
        }
        const Char high = chars[i + 1];
        const Char low = chars[i + 2];
        Char plain = 0;
        if (high == Char('2') && low == Char('5')) {
            plain = Char('%');
        } else if (high == Char('7') && (low == Char('C') || low == Char('c'))) {
            plain = Char('|');
        } else {
            // `run` stays where it was, so an unknown group such as "%41" goes out with the next
            // plain run.
            continue;
        }
        out.append(chars + run, i - run);
        out += plain;
        // Passes the two characters after "%", so what an escape yields is not read again: "%257C"
        // gives "%7C", not "|".
        i += 2;
        run = i + 1;
    }
    out.append(chars + run, length - run);
    return out;
}

wxString Unescape(const wxStringCharType* chars, size_t length) {
    return UnescapedText<wxString>(chars, length);
}

// ParseSavedNumber of the `length` characters at `chars`.
uint64_t Number(const wxStringCharType* chars, size_t length) {
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        const wxStringCharType c = chars[i];
        if (c < '0' || c > '9') {
            break;
        }
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before the multiplication, since a wrapped result would pass for a valid number:
        // 18446744073709551616 gives 0.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            return 0;
        }
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

wxString UnescapeQueueText(const wxString& text) {
    return Unescape(text.wx_str(), text.length());
}

uint64_t ParseSavedNumber(const wxString& text) {
    return Number(text.wx_str(), text.length());
}

bool FormatSavedEntry(const PVSavedEntry& entry, const PVProtect& protect, wxString& value) {
    // The texts in the transfers' kept form, read by FormatSavedFieldsUtf8.
    std::string kept[12];
    // Positions here pair with the `kept` indexes below: kept[7] is the password, kept[9]
    // `remoteOrKind`. The null ends the loop after eleven texts.
    const wxString* const texts[12] = {
        &entry.url,        &entry.file,         &entry.destination,    &entry.maxFileSize,
        &entry.id,         &entry.extraInfo,    &entry.description,    &entry.password,
        &entry.recipients, &entry.remoteOrKind, &entry.rowDestination, nullptr};
    for (size_t i = 0; texts[i] != nullptr; ++i) {
        AppendKeptUtf8(kept[i], *texts[i]);
    }
    // The text fields only point into `kept`, so those strings must stay unchanged until the
    // formatting is done.
    PVSavedEntryFields fields;
    fields.upload = entry.upload;
    fields.url = kept[0];
    fields.file = kept[1];
    fields.destination = kept[2];
    fields.maxFileSize = kept[3];
    fields.id = kept[4];
    fields.extraInfo = kept[5];
    fields.transferred = entry.transferred;
    fields.description = kept[6];
    fields.password = kept[7];
    fields.recipients = kept[8];
    fields.finished = entry.finished;
    fields.depth = entry.depth;
    fields.remoteOrKind = kept[9];
    fields.rowDestination = kept[10];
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
    std::string stored;
    // An empty password is stored as an empty field without asking `protect`; the parser does not
    // ask `reveal` for one either, so it is not taken for a lost password.
    if (!entry.password.empty()) {
        wxString protectedText;
        if (!protect(ReadKeptUtf8(entry.password), protectedText)) {
            return false;
        }
        AppendKeptUtf8(stored, protectedText);
    }
    // In stored order, with the protected text in the password's place. The loops below take texts
    // 0 to 5, 6 to 8, then 9 and 10, and the numbers and flags go between them.
    const std::string_view texts[] = {
        entry.url,        entry.file,         entry.destination,   entry.maxFileSize,
        entry.id,         entry.extraInfo,    entry.description,   stored,
        entry.recipients, entry.remoteOrKind, entry.rowDestination};
    // This runs for every listed row at every save: the text is written in
    // room kept by the thread, made for the longest it can be (a byte takes
    // three escaped; the separators, flags and numbers take less than 128),
    // and copied into `value` once.
    size_t bound = 128;
    // The writer is given only the start of the room, so this bound must cover everything written
    // below. Texts of 10 and 4 bytes make 128 + 3 * 14 = 170.
    for (const std::string_view text : texts) {
        bound += 3 * text.size();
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
        // The call stands before `&& encoded` so that this text is still written after an earlier
        // one has failed.
        encoded = out.EscapedFromKept(texts[i]) && encoded;
    }
    out.Char('|');
    out.Number(entry.transferred);
    for (size_t i = 6; i < 9; ++i) {
        out.Char('|');
        encoded = out.EscapedFromKept(texts[i]) && encoded;
    }
    out.Char('|');
    out.Flag(entry.finished);
    out.Char('|');
    out.Number(entry.depth);
    for (size_t i = 9; i < 11; ++i) {
        out.Char('|');
        encoded = out.EscapedFromKept(texts[i]) && encoded;
    }
    out.Char('|');
    out.Number(entry.size);
    out.Char('|');
    out.Flag(entry.includeSubfolders);
    out.Char('|');
    out.Flag(entry.shared);
    // One text without a UTF-8 form empties the whole value, yet the result is true: false is kept
    // for a password that `protect` refused.
    value.assign(begin, encoded ? static_cast<size_t>(out.At() - begin) : 0);
    return true;
}

PVSavedEntry ParseSavedEntry(const wxString& value, const PVReveal& reveal, std::vector<wxString>* problems) {
    const auto problem = [problems](const wxString& text) {
        if (problems != nullptr) {
            problems->push_back(text);
        }
    };
    // An empty value leaves no fields, so seven more problems follow this one: one for the
    // direction and one for each of the six required texts.
    if (value.empty()) {
        problem("!value.IsEmpty()");
    }
    // Every field (where it lies in the value), empty ones and a last empty
    // one included. Each text is made once, from there.
    struct Field {
        const wxStringCharType* chars;
        size_t length;
        bool Is(const wxStringCharType* text) const {
            // Lengths are compared first, so that `compare` does not read past the field, which
            // has no end mark of its own.
            return std::char_traits<wxStringCharType>::length(text) == length &&
                   std::char_traits<wxStringCharType>::compare(chars, text, length) == 0;
        }
    };
    std::vector<Field> fields;
    if (!value.empty()) {
        fields.reserve(18);
        const wxStringCharType* const chars = value.wx_str();
        size_t start = 0;
        // The end counts as a bar, so the last field is pushed too: "D|a|" gives "D", "a" and an
        // empty one.
        for (size_t i = 0; i <= value.length(); ++i) {
            if (i == value.length() || chars[i] == wxS('|')) {
                fields.push_back({chars + start, i - start});
                start = i + 1;
            }
        }
    }
    size_t next = 0;
    const auto has = [&] { return next < fields.size(); };
    const auto text = [](const Field& field) { return Unescape(field.chars, field.length); };
    const auto number = [](const Field& field) { return Number(field.chars, field.length); };
    // The toolkit's strings have no move: each text is swapped into place.
    const auto take = [&](wxString& into) {
        wxString read = text(fields[next++]);
        into.swap(read);
    };
    const auto required = [&](wxString& into) {
        // A missing field is reported and leaves the member at its default; parsing goes on.
        if (!has()) {
            problem("tkz.HasMoreTokens()");
            return;
        }
        take(into);
    };
    PVSavedEntry entry;
    entry.upload = has() && fields[next].Is(wxS("U"));
    if (has()) {
        ++next;
    } else {
        problem("tkz.HasMoreTokens()");
    }
    required(entry.url);
    required(entry.file);
    required(entry.destination);
    required(entry.maxFileSize);
    required(entry.id);
    required(entry.extraInfo);
    // From here the entry may end early without a problem, and members not reached keep their
    // defaults. Each step is nested in the one before, since a field can only be there when those
    // before it are. Once a depth is read, the two texts after it are required again.
    if (has()) {
        entry.hasTransferred = true;
        entry.transferred = number(fields[next++]);
        if (has()) {
            take(entry.description);
            if (has()) {
                const wxString stored = text(fields[next++]);
                // Whatever a failed reveal left in the password is dropped, and the flag tells
                // this case from an entry saved without one.
                if (!stored.empty() && !reveal(stored, entry.password)) {
                    entry.password.clear();
                    entry.passwordLost = true;
                }
                if (has()) {
                    take(entry.recipients);
                    if (has()) {
                        entry.finished = fields[next++].Is(wxS("1"));
                        if (has()) {
                            const uint64_t depth = number(fields[next++]);
                            // A depth past 32 bits becomes 0; a plain cast would turn 4294967297
                            // into 1.
                            entry.depth = depth <= std::numeric_limits<uint32_t>::max()
                                              ? static_cast<uint32_t>(depth)
                                              : 0;
                            required(entry.remoteOrKind);
                            required(entry.rowDestination);
                            if (has()) {
                                entry.size = number(fields[next++]);
                                if (has()) {
                                    entry.includeSubfolders = fields[next++].Is(wxS("1"));
                                    if (has()) {
                                        entry.shared = fields[next++].Is(wxS("1"));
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
    // A size that was not stored is 0 here too: a download entry that ends after `rowDestination`
    // with kind "1" becomes a file.
    if (!entry.upload && !entry.includeSubfolders && entry.remoteOrKind == wxS("1") && entry.size == 0) {
        entry.remoteOrKind = wxS("0");
    }
    return entry;
}

bool IsUploadIdentifier(const wxString& id, const wxString& address) {
    static const wxString kKey(wxS("UPLOAD_IDENTIFIER="));
    if (id.empty() || address.find(kKey) == wxString::npos) {
        return false;
    }
    // The id must be the whole parameter, ended by "&" or by the end of the address: "12" does not
    // match "UPLOAD_IDENTIFIER=123". It is tried both as it is and URL-encoded.
    return address.Contains(kKey + id + wxS('&')) || address.EndsWith(kKey + id) ||
           address.Contains(kKey + UrlEncode(id) + wxS('&')) || address.EndsWith(kKey + UrlEncode(id));
}

namespace {

// UnescapeQueueText of a text in UTF-8.
std::string UnescapedUtf8(std::string_view text) {
    return UnescapedText<std::string>(text.data(), text.size());
}

}  // namespace

void AppendMaskedSavedEntry(std::string& out, std::string_view value, std::string* maskedUrl) {
    // Runs for every entry a restore reads: the fields are taken in one pass
    // as slices of the value, and only the address goes through the masking.
    static constexpr std::string_view kUploadKey = "UPLOAD_IDENTIFIER=";
    std::string_view address;
    std::string maskedAddress;
    size_t start = 0;
    // Counts from 0, one below the field numbers of PVSavedEntry: 1 is the url, 5 the id, 9 the
    // password. The exit comes after a field with no bar behind it, so a last empty field is kept.
    for (size_t i = 0;; ++i) {
        const size_t bar = value.find('|', start);
        const std::string_view field = value.substr(start, bar == std::string_view::npos ? bar : bar - start);
        if (i != 0) {
            out += '|';
        }
        if (i == 1) {
            address = field;
            maskedAddress = MaskedForLogUtf8(field);
            // The url precedes the id, so `address` is set by now. Searching it for the key first
            // spares the conversions to wide strings when it has none.
            out += maskedAddress;
        } else if (i == 5 && !field.empty() && address.find(kUploadKey) != std::string_view::npos &&
                   IsUploadIdentifier(wxString::FromUTF8(field.data(), field.size()),
                                      wxString::FromUTF8(address.data(), address.size()))) {
            out += "********";
        } else if (i == 9 && !field.empty()) {
            // An empty password stays empty, so the log shows whether one was stored.
            out += "***";
        } else {
            out += field;
        }
        if (bar == std::string_view::npos) {
            break;
        }
        start = bar + 1;
    }
    if (maskedUrl != nullptr) {
        // The entry's url is the field unescaped: the same text unless it
        // holds an escape.
        *maskedUrl = address.find('%') != std::string_view::npos ? MaskedForLogUtf8(UnescapedUtf8(address))
                                                                 : maskedAddress;
    }
}

wxString MaskSavedEntry(const wxString& value) {
    // Named so that the bytes outlive the view made of them.
    const wxScopedCharBuffer utf8 = value.utf8_str();
    std::string masked;
    AppendMaskedSavedEntry(masked, std::string_view(utf8.data(), utf8.length()), nullptr);
    return wxString::FromUTF8(masked.data(), masked.size());
}

bool ParseJoinRecord(const wxString& stored, wxString& name) {
    name.clear();
    // Accepted only when SafeLocalName gives it back unchanged; a name it would alter is refused,
    // not repaired.
    if (stored.empty() || SafeLocalName(stored) != stored) {
        return false;
    }
    name = stored;
    return true;
}
