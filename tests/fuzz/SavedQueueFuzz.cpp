// The saved queue's entries, join records and part size records: any stored value is read without harm, and
// what is read and written again reads back the same.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PVLocalNames.h"
#include "PVPartSizeRecord.h"
#include "PVResultTexts.h"
#include "PVSavedQueue.h"
#include "PVUtf8Writer.h"

namespace {

// A stand-in for the secret store: the protected form is the password behind a marker.
bool Protect(const wxString& password, wxString& stored) {
    stored = wxS("protected:") + password;
    return true;
}

bool Reveal(const wxString& stored, wxString& password) {
    return stored.StartsWith(wxS("protected:"), &password);
}

bool Same(const PVSavedEntry& a, const PVSavedEntry& b) {
    return a.upload == b.upload && a.url == b.url && a.file == b.file && a.destination == b.destination &&
           a.maxFileSize == b.maxFileSize && a.id == b.id && a.extraInfo == b.extraInfo &&
           a.transferred == b.transferred && a.description == b.description && a.password == b.password &&
           a.recipients == b.recipients && a.finished == b.finished && a.depth == b.depth &&
           a.remoteOrKind == b.remoteOrKind && a.rowDestination == b.rowDestination && a.size == b.size &&
           a.includeSubfolders == b.includeSubfolders && a.shared == b.shared;
}

bool HasTextWithoutUtf8Form(const PVSavedEntry& e) {
    for (const wxString* text :
         {&e.url, &e.file, &e.destination, &e.maxFileSize, &e.id, &e.extraInfo, &e.description, &e.password,
          &e.recipients, &e.remoteOrKind, &e.rowDestination}) {
        for (const wxUniChar c : *text) {
            if (c.GetValue() > 0x10FFFF) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = pvfuzz::Bytes(data, size);
    uint64_t recorded = 0;
    if (ParsePartSizeRecord(bytes, recorded)) {
        uint64_t again = 0;
        pvfuzz::Require(ParsePartSizeRecord(std::to_string(recorded) + "\n", again) && again == recorded,
                        "a size record written again reads back the same");
    }
    const wxString value = pvfuzz::Text(bytes);
    wxString joinName;
    if (ParseJoinRecord(value, joinName)) {
        pvfuzz::Require(joinName == value && SafeLocalName(joinName) == joinName && joinName.Find('/') < 0,
                        "a join record names one local file");
    }
    std::vector<wxString> problems;
    const PVSavedEntry first = ParseSavedEntry(value, Reveal, &problems);
    (void)MaskSavedEntry(value);
    std::string utf8;
    if (AppendUtf8(utf8, value)) {
        std::string line;
        std::string url;
        AppendMaskedSavedEntry(line, utf8, &url);
        pvfuzz::Require(wxString::FromUTF8(url.data(), url.size()) == MaskedForLog(first.url),
                        "the masked url given beside the entry is the entry's url masked");
    }
    if (first.passwordLost) {
        return 0;  // written again, it would hold no password where the stored one held one
    }
    wxString written;
    pvfuzz::Require(FormatSavedEntry(first, Protect, written), "an entry read can be written");
    if (written.empty()) {
        // As the toolkit writes it: a text with a character past U+10FFFF
        // (read from bytes no encoder makes) has no UTF-8 form.
        pvfuzz::Require(HasTextWithoutUtf8Form(first), "only a text without a UTF-8 form writes nothing");
        return 0;
    }
    const PVSavedEntry again = ParseSavedEntry(written, Reveal, nullptr);
    pvfuzz::Require(Same(first, again), "an entry written again reads back the same");
    wxString rewritten;
    pvfuzz::Require(FormatSavedEntry(again, Protect, rewritten) && rewritten == written,
                    "an entry written twice is written alike");
    pvfuzz::Require(UnescapeQueueText(EscapeQueueText(value)) == value, "escaping is undone exactly");
    return 0;
}
