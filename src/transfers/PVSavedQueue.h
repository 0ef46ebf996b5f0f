#pragma once

// One entry of the saved transfer queue: the 18 "|"-separated fields kept
// under "QueuedFiles" as "File%.4i", one per top-level row. Text fields are
// written with "%" as "%25" and "|" as "%7C" so that a name holding "|"
// cannot split its field; numbers and flags are plain. The password field
// holds the secret store's protected text, never the password itself.

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct PVSavedEntry {
    bool upload = false;             // 1
    wxString url;                    // 2
    wxString file;                   // 3
    wxString destination;            // 4
    wxString maxFileSize;            // 5
    wxString id;                     // 6
    wxString extraInfo;              // 7
    uint64_t transferred = 0;        // 8
    bool hasTransferred = false;     // the entry has field 8
    wxString description;            // 9
    wxString password;               // 10, in clear in memory only
    wxString recipients;             // 11
    bool finished = false;           // 12
    uint32_t depth = 0;              // 13
    wxString remoteOrKind;           // 14: upload: remote folder id; download: "1" folder, "0" file
    wxString rowDestination;         // 15
    uint64_t size = 0;               // 16
    bool includeSubfolders = false;  // 17
    bool shared = false;             // 18
    // The password field could not be revealed (it was stored, but not by
    // this user's key): the entry must not be uploaded without it.
    bool passwordLost = false;
};

// "%" → "%25", "|" → "%7C"; and back (other "%" groups are kept as they are).
wxString EscapeQueueText(const wxString& text);
wxString UnescapeQueueText(const wxString& text);

// Makes the stored value; the password through `protect` (false: nothing
// can be stored, the entry is not written).
using PVProtect = std::function<bool(const wxString& password, wxString& stored)>;
bool FormatSavedEntry(const PVSavedEntry& entry, const PVProtect& protect, wxString& value);

// The fields of an entry to be saved, its texts where they are kept, in the
// transfers' kept UTF-8 (see PVUtf8Text.h): a save formats every row's entry,
// and copying its texts first costs more than formatting them. The numbers
// are those of PVSavedEntry.
struct PVSavedEntryFields {
    bool upload = false;              // 1
    std::string_view url;             // 2
    std::string_view file;            // 3
    std::string_view destination;     // 4
    std::string_view maxFileSize;     // 5
    std::string_view id;              // 6
    std::string_view extraInfo;       // 7
    uint64_t transferred = 0;         // 8
    std::string_view description;     // 9
    std::string_view password;        // 10, in clear
    std::string_view recipients;      // 11
    bool finished = false;            // 12
    uint32_t depth = 0;               // 13
    std::string_view remoteOrKind;    // 14
    std::string_view rowDestination;  // 15
    uint64_t size = 0;                // 16
    bool includeSubfolders = false;   // 17
    bool shared = false;              // 18
};
// As FormatSavedEntry, the value in UTF-8 (as the toolkit converts it). A
// text that has no UTF-8 form (a character past U+10FFFF) leaves the value
// empty, as the toolkit would store it.
bool FormatSavedFieldsUtf8(const PVSavedEntryFields& entry, const PVProtect& protect, std::string& value);

// A row's entry as the last save wrote it, with what it was made from: its
// transfer's texts, known by their change count, and the other fields. While
// none of that changed, the next save writes the entry again as it is.
struct PVSavedRowEntry {
    std::string value;  // UTF-8
    bool kept = false;  // false: made anew at the next save
    const void* texts = nullptr;
    uint64_t textChanges = 0;
    bool upload = false;
    uint64_t transferred = 0;
    bool finished = false;
    uint32_t depth = 0;
    std::string remoteOrKind;  // kept UTF-8
    uint64_t size = 0;
    bool includeSubfolders = false;
    bool shared = false;
};

// Reads a stored value. `problems` receives the failed checks (a missing
// required field, an empty value); `reveal` turns the stored password back
// (false when it does not decrypt). The repairs of a restore are applied.
using PVReveal = std::function<bool(const wxString& stored, wxString& password)>;
PVSavedEntry ParseSavedEntry(const wxString& value, const PVReveal& reveal, std::vector<wxString>* problems);

// Whether `id` is the upload identifier the upload `address` carries (an
// upload's id field holds it; it is a secret like the address).
bool IsUploadIdentifier(const wxString& id, const wxString& address);

// The value with the password field masked, and the token part of the
// address in the url field and an upload identifier, for the debug log.
wxString MaskSavedEntry(const wxString& value);
// MaskSavedEntry of a value given in UTF-8, appended to `out` in UTF-8;
// `maskedUrl`, when given, receives MaskedForLog of the entry's url (the
// field unescaped) in UTF-8.
void AppendMaskedSavedEntry(std::string& out, std::string_view value, std::string* maskedUrl);

// A number field: its leading digits, 0 without any or when too big.
uint64_t ParseSavedNumber(const wxString& text);

// The name of the file a download's join was to make, recorded beside the
// queue (group "JoinedFiles", the entry's key) before the join started. True
// when the stored text is one local file name (no path, not "." or "..").
bool ParseJoinRecord(const wxString& stored, wxString& name);
