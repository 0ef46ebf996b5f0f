// Saving the queue's top-level rows into the configuration store and adding
// them back after a login.

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "PVFileTransfer.h"
#include "PVJoinParts.h"
#include "PVLocalNames.h"
#include "PVMiscFunctions.h"
#include "PVPartSizeRecord.h"
#include "PVProtectedPassword.h"
#include "PVResultTexts.h"
#include "PVSavedQueue.h"
#include "PVSavedQueueStore.h"
#include "PVTransferRowStore.h"
#include "PVUtf8Writer.h"

namespace {

const char* const kGroup = "/QueuedFiles";
// The names of the files joins were making at the save, under the keys of
// their rows' entries: kept apart from the entries, whose fields stay those
// an earlier program reads.
const char* const kJoinGroup = "/JoinedFiles";

// An upload's url holds its local path until it gets its address: a path
// holds no token of the service and must come back exactly as it was.
bool HoldsAnAddress(const PVSavedEntryFields& entry) {
    if (!entry.upload) {
        return true;  // a download's link or id
    }
    const auto startsWith = [&entry](std::string_view scheme) {
        return entry.url.size() >= scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), entry.url.begin(), [](char wanted, char given) {
                   return wanted == (given >= 'A' && given <= 'Z' ? given - 'A' + 'a' : given);
               });
    };
    return startsWith("http://") || startsWith("https://");
}

// The entry of a top-level row. A folder upload is saved through the file it
// works on (its path, depth, upload address and bytes sent, from which the
// folder and that file's resume point are found again), with the folder's own
// remote id, destination and flags; a folder upload without an unfinished
// file, and every other row, through the row itself. The entry points at the
// rows' texts: it is formatted before the rows change. The texts' holder when
// they all come from the row's own (null for a folder upload's file).
const CPVTransferInfo* FillEntry(CPVFileTransfer& row, PVSavedEntryFields& entry) {
    const CPVFileTransfer* current = row.GetCurrentChild();
    const CPVFileTransfer& saved = current != nullptr ? *current : row;
    const CPVTransferInfo& info = saved.GetInfo();
    entry.upload = saved.IsUpload();
    entry.url = info.Utf8(CPVTransferInfo::kUrl);
    entry.file = info.Utf8(CPVTransferInfo::kFile);
    entry.destination = info.Utf8(CPVTransferInfo::kDestination);
    entry.maxFileSize = info.Utf8(CPVTransferInfo::kMaxFileSize);
    entry.id = (!row.IsUpload() && info.IsEmpty(CPVTransferInfo::kId))
                   ? info.Utf8(CPVTransferInfo::kDestination)
                   : info.Utf8(CPVTransferInfo::kId);
    entry.extraInfo = info.Utf8(CPVTransferInfo::kExtraInfo);
    entry.transferred = saved.GetTransferred();
    entry.description = info.Utf8(CPVTransferInfo::kDescription);
    entry.password = info.Utf8(CPVTransferInfo::kPassword);
    entry.recipients = info.Utf8(CPVTransferInfo::kRecipients);
    // Only a whole file is finished: a row still joining its parts joins
    // again after a restart.
    entry.finished = row.IsFinished(false);
    entry.depth = static_cast<uint32_t>(std::max(0, saved.GetDepth()));
    if (row.IsUpload()) {
        entry.remoteOrKind = row.GetRemoteIdUtf8();
    } else {
        entry.remoteOrKind = row.IsFolder() ? "1" : "0";
    }
    entry.rowDestination = row.GetInfo().Utf8(CPVTransferInfo::kDestination);
    entry.size = row.GetSize();
    entry.includeSubfolders = row.GetIncludeSubfolders();
    entry.shared = row.IsShared();
    return &saved == &row ? &info : nullptr;
}

// Whether `kept` was made from `entry`, with the texts of `texts`.
bool IsMadeFrom(const PVSavedRowEntry& kept, const PVSavedEntryFields& entry, const CPVTransferInfo* texts) {
    return kept.kept && texts != nullptr && kept.texts == texts && kept.textChanges == texts->GetChanges() &&
           kept.upload == entry.upload && kept.transferred == entry.transferred &&
           kept.finished == entry.finished && kept.depth == entry.depth && kept.size == entry.size &&
           kept.includeSubfolders == entry.includeSubfolders && kept.shared == entry.shared &&
           kept.remoteOrKind == entry.remoteOrKind;
}

// Notes what `kept` (just made) was made from. An entry with a password is
// made anew at every save: its stored form comes from the secret store.
void NoteMadeFrom(PVSavedRowEntry& kept, const PVSavedEntryFields& entry, const CPVTransferInfo* texts) {
    kept.kept = texts != nullptr && entry.password.empty();
    kept.texts = texts;
    kept.textChanges = texts != nullptr ? texts->GetChanges() : 0;
    kept.upload = entry.upload;
    kept.transferred = entry.transferred;
    kept.finished = entry.finished;
    kept.depth = entry.depth;
    kept.remoteOrKind = entry.remoteOrKind;
    kept.size = entry.size;
    kept.includeSubfolders = entry.includeSubfolders;
    kept.shared = entry.shared;
}

// The folder holding `file`, climbed up `depth` - 1 further levels.
wxString FolderOfSavedFile(const wxString& file, uint32_t depth) {
    wxFileName name(file);
    wxFileName folder = wxFileName::DirName(name.GetPath());
    for (uint32_t level = 1; level < depth && folder.GetDirCount() > 0; ++level) {
        folder.RemoveLastDir();
    }
    wxString path = folder.GetPath();
    return path.empty() ? wxString("/") : path;
}

// Asks for the parts of `row` read by a save.
void PrefetchTransfer(const CPVFileTransfer& row) {
    const char* const bytes = reinterpret_cast<const char*>(&row);
    for (size_t offset = 0; offset < sizeof row; offset += 64) {
        __builtin_prefetch(bytes + offset);
    }
}

// Asks for the kept text at `text`, every line of it.
void PrefetchText(std::string_view text) {
    for (size_t offset = 0; offset < text.size() + 1; offset += 64) {
        __builtin_prefetch(text.data() + offset);
    }
}

// Asks for the texts of `row` read by a save.
void PrefetchTexts(const CPVFileTransfer& row) {
    PrefetchText(row.GetRemoteIdUtf8());
    // The info's texts lie in one block, from its first to its last.
    const CPVTransferInfo& info = row.GetInfo();
    const std::string_view first = info.Utf8(CPVTransferInfo::kUrl);
    const std::string_view last = info.Utf8(CPVTransferInfo::kRecipients);
    PrefetchText(
        std::string_view(first.data(), static_cast<size_t>(last.data() + last.size() - first.data())));
}

// Appends the debug line of saving `row`: "Saving file transfer with id
// "<id>" and status "<status>"" (or "Saving folder ..."), in UTF-8 as the
// debug log takes it, made in room for the longest it can be.
void AppendSavingLine(std::string& lines, const CPVFileTransfer& row) {
    const std::string_view id = row.GetRemoteIdUtf8();
    std::string room;
    const std::string_view status = row.GetStatusUtf8(room);
    const size_t start = lines.size();
    lines.resize(start + 64 + id.size() + status.size());
    PVUtf8Writer out(&lines[start]);
    if (row.IsFolder()) {
        out.Chars("Saving folder transfer with id \"");
    } else {
        out.Chars("Saving file transfer with id \"");
    }
    out.TextFromKept(id);
    out.Chars("\" and status \"");
    out.TextFromKept(status);
    out.Chars("\"\n");
    lines.resize(static_cast<size_t>(out.At() - lines.data()));
}

// "File%.4i".
wxString SavedKey(size_t number) {
    wchar_t digits[24];
    size_t length = 0;
    do {
        digits[length++] = static_cast<wchar_t>(L'0' + number % 10);
        number /= 10;
    } while (number != 0);
    while (length < 4) {
        digits[length++] = L'0';
    }
    wxString key(wxS("File"));
    while (length > 0) {
        key += digits[--length];
    }
    return key;
}

// The number of a key written as SavedKey writes it; false for any other key.
bool SavedKeyNumber(const wxString& key, size_t& number) {
    if (key.length() < 8 || !key.StartsWith(wxS("File"))) {
        return false;
    }
    number = 0;
    for (size_t i = 4; i < key.length(); ++i) {
        const wxUniChar c = key[i];
        if (c < '0' || c > '9' || number > (SIZE_MAX - 9) / 10) {
            return false;
        }
        number = number * 10 + static_cast<size_t>(c.GetValue() - '0');
    }
    // SavedKey pads to four digits and no further.
    return key.length() == 8 || key[4] != '0';
}

// The keys of the group (the configuration's path is the group).
std::vector<wxString> GroupKeys(wxConfigBase& config) {
    std::vector<wxString> keys;
    wxString key;
    long cookie = 0;
    for (bool more = config.GetFirstEntry(key, cookie); more; more = config.GetNextEntry(key, cookie)) {
        keys.push_back(key);
    }
    return keys;
}

// Makes the group hold exactly File0000... with `values` (UTF-8). Entries
// that are kept are rewritten where they stand: deleting the whole group and
// adding every entry anew costs the store a search and an insertion per entry.
void ReplaceSavedEntries(wxConfigBase& config, const std::vector<std::string_view>& values) {
    const wxString path = config.GetPath();
    if (values.empty()) {
        config.DeleteGroup(kGroup);
        return;
    }
    // The toolkit asks its log, per entry, whether to trace the write; with
    // thousands of entries the asking costs more than the writing. These
    // writes go to memory and have nothing to report.
    wxLogNull quiet;
    config.SetPath(kGroup);
    const std::vector<wxString> keys = GroupKeys(config);
    // Last first: the store keeps its entries sorted, and removing from the
    // end moves nothing.
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        size_t number = 0;
        if (!SavedKeyNumber(*key, number) || number >= values.size()) {
            config.DeleteEntry(*key, false);
        }
    }
    for (size_t i = 0; i < values.size(); ++i) {
        config.Write(SavedKey(i), wxString::FromUTF8(values[i].data(), values[i].size()));
    }
    config.SetPath(path);
}

// Every entry of `group` (key, value), as the configuration lists them.
std::vector<std::pair<wxString, wxString>> ReadGroupEntries(wxConfigBase& config, const char* group) {
    std::vector<std::pair<wxString, wxString>> entries;
    if (!config.HasGroup(group)) {
        return entries;
    }
    const wxString path = config.GetPath();
    wxLogNull quiet;  // as in ReplaceSavedEntries: reads of memory, per entry
    config.SetPath(group);
    for (const wxString& key : GroupKeys(config)) {
        entries.emplace_back(key, config.Read(key, wxString()));
    }
    config.SetPath(path);
    return entries;
}

// The group's entries in the order they were written. The store lists its
// entries sorted by name, which is that order only up to File9999: File10000
// would come right after File1000.
std::vector<std::pair<wxString, wxString>> ReadSavedEntries(wxConfigBase& config) {
    struct Stored {
        size_t number = 0;
        bool numbered = false;
        size_t at = 0;
    };
    std::vector<std::pair<wxString, wxString>> entries;
    auto* store = dynamic_cast<PVSavedQueueStore*>(&config);
    if (store == nullptr || !store->ReadQueueGroup(entries)) {
        entries = ReadGroupEntries(config, kGroup);
    }
    std::vector<Stored> keys(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        keys[i].numbered = SavedKeyNumber(entries[i].first, keys[i].number);
        keys[i].at = i;
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Stored& a, const Stored& b) {
        if (a.numbered != b.numbered) {
            return a.numbered;
        }
        return a.numbered && a.number < b.number;
    });
    // The toolkit's strings have no move: they are swapped into place.
    std::vector<std::pair<wxString, wxString>> sorted(entries.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        sorted[i].first.swap(entries[keys[i].at].first);
        sorted[i].second.swap(entries[keys[i].at].second);
    }
    return sorted;
}

// The group of join records holds exactly `records` (entry number, name).
void ReplaceJoinRecords(wxConfigBase& config, const std::vector<std::pair<size_t, wxString>>& records) {
    if (config.HasGroup(kJoinGroup)) {
        config.DeleteGroup(kJoinGroup);
    }
    for (const auto& [number, name] : records) {
        config.Write(wxString(kJoinGroup) + "/" + SavedKey(number), name);
    }
}

// The join records (entry key, stored name), read once for the whole
// restore: a lookup through the configuration per entry costs more than the
// rest of the entry's check.
std::map<wxString, wxString> ReadJoinRecords(wxConfigBase& config) {
    std::map<wxString, wxString> records;
    for (auto& [key, stored] : ReadGroupEntries(config, kJoinGroup)) {
        records[key].swap(stored);
    }
    return records;
}

// The file a download entry's transfer makes (its part files lie beside it).
wxString DownloadTargetOf(const PVSavedEntry& entry) {
    const wxString file = wxFileName(entry.file).GetFullName();
    return JoinLocalPath(entry.destination, SafeTopLevelName(file.empty() ? entry.id : file));
}

// A top-level download whose join was under way at the save and ended
// before the program did: its parts are gone and the file recorded for the
// entry under `key` is there with the entry's size. Without a record (an
// entry saved by an earlier program), or with "Overwrite" (no record is
// made: the name was taken before the join), nothing is known of it.
bool JoinedBeforeRestart(const std::map<wxString, wxString>& joins, const wxString& key,
                         const PVSavedEntry& entry) {
    wxString name;
    if (entry.size == 0 || !IsPlainId(entry.id)) {
        return false;
    }
    const auto stored = joins.find(key);
    if (stored == joins.end() || !ParseJoinRecord(stored->second, name)) {
        return false;
    }
    const wxString target = DownloadTargetOf(entry);
    for (int n = 0; n < kMostParts; ++n) {
        if (wxFileName::Exists(PartFilePath(target, entry.id, n),
                               wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW)) {
            return false;
        }
    }
    const wxString joined = JoinLocalPath(entry.destination, name);
    struct stat info {};
    return IsInsideFolder(entry.destination, joined) && ::lstat(joined.fn_str(), &info) == 0 &&
           S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) == entry.size;
}

}  // namespace

bool PVTransferRowStore::WriteSavedQueue(wxConfigBase& config) {
    // Each row keeps its entry from the save before, written again as it is
    // while nothing it was made from changed: most rows do not change
    // between two saves, and making an entry reads a dozen texts that lie
    // apart in memory.
    std::vector<std::string_view>& values = m_saved_values;
    values.clear();
    values.reserve(m_rows.size());
    // The debug lines of one save go out together: one write of the log per
    // line would cost more than the save itself.
    std::string& lines = m_saved_lines;
    lines.clear();
    lines.reserve(m_rows.size() * 80);
    PVSavedEntryFields entry;
    std::vector<std::pair<size_t, wxString>> joins;
    // The rows and their transfers lie apart in memory, each reached through
    // the one before: they are asked for some rows ahead, so that a row's
    // entry does not wait on each in turn.
    const size_t rows = m_rows.size();
    for (size_t at = 0; at < rows; ++at) {
        if (at + 24 < rows) {
            __builtin_prefetch(m_rows[at + 24].get());
        }
        if (at + 16 < rows) {
            PrefetchTransfer(*m_rows[at + 16]->transfer);
        }
        if (at + 8 < rows) {
            PrefetchTexts(*m_rows[at + 8]->transfer);
        }
        CPVFileTransfer& row = *m_rows[at]->transfer;
        if (row.GetDepth() != 0) {
            continue;
        }
        AppendSavingLine(lines, row);
        const auto protect = [this, &lines](const wxString& password, wxString& stored) {
            wxString error;
            const std::optional<wxString> made = ProtectPassword(password, &error);
            if (!made) {
                lines += "A transfer password could not be protected: ";
                AppendUtf8(lines, error);
                lines += '\n';
                return false;
            }
            stored = *made;
            return true;
        };
        const CPVTransferInfo* texts = FillEntry(row, entry);
        std::unique_ptr<PVSavedRowEntry>& made = m_rows[at]->saved;
        if (!made) {
            made = std::make_unique<PVSavedRowEntry>();
        }
        PVSavedRowEntry& kept = *made;
        if (!IsMadeFrom(kept, entry, texts)) {
            // A download's link and a spent upload address open the file or
            // the upload to whoever reads them, and a restart asks for new
            // ones: only an unfinished upload keeps its address, to resume
            // from the service's count there. That holds before a byte is
            // counted too: the service may hold bytes there, or the whole
            // file, when the program was stopped before it noted them.
            if (entry.upload && IsUploadIdentifier(ReadKeptUtf8(entry.id), ReadKeptUtf8(entry.url))) {
                entry.id = "********";  // only logged when read back
            }
            std::string& address = m_saved_address;
            if (!(entry.upload && !entry.finished) && !entry.url.empty() && HoldsAnAddress(entry)) {
                address.clear();
                const std::string_view url = entry.url;
                if (std::all_of(url.begin(), url.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
                    // An ASCII text is its own kept form, and so is its masked form.
                    address = MaskedForLogUtf8(url);
                } else {
                    AppendKeptUtf8(address, MaskedForLog(ReadKeptUtf8(url)));
                }
                entry.url = address;
            }
            if (!FormatSavedFieldsUtf8(entry, protect, kept.value)) {
                kept.kept = false;
                m_host.ShowMessage(_("The transfer of ") + row.GetDisplayName(false, false) +
                                   _(" is not saved: its password cannot be stored safely."));
                continue;
            }
            NoteMadeFrom(kept, entry, texts);
        }
        if (!row.GetJoinName().empty() && !row.IsFinished(false)) {
            joins.emplace_back(values.size(), row.GetJoinName());
        }
        values.push_back(kept.value);
    }
    ReplaceJoinRecords(config, joins);
    if (!lines.empty()) {
        m_host.DebugLogUtf8(lines);
    }
    wxString error;
    bool saved = false;
    if (auto* store = dynamic_cast<PVSavedQueueStore*>(&config)) {
        saved = store->ReplaceQueueGroup(values, error);
    } else {
        ReplaceSavedEntries(config, values);
        saved = config.Flush();
        error = _("the settings file could not be written");
    }
    if (saved) {
        m_save_failed = false;
        return true;
    }
    // The file keeps the queue of the last save that reached it; the next
    // change tries again.
    m_host.DebugLog("ERROR: The transfer queue could not be saved: " + error + "\n");
    if (!m_save_failed) {
        m_host.ShowMessage(_("The transfer queue could not be saved: ") + error);
    }
    m_save_failed = true;
    return false;
}

bool PVTransferRowStore::WriteSavedQueueOnceRestored(wxConfigBase& config) {
    if (!m_saved_queue_restored) {
        m_host.DebugLog("The transfer queue is not saved: the saved queue has not been restored yet\n");
        return false;
    }
    return WriteSavedQueue(config);
}

void PVTransferRowStore::RestoreSavedQueue(wxConfigBase& config, const Adder& add) {
    m_saved_queue_restored = true;
    const std::vector<std::pair<wxString, wxString>> entries = ReadSavedEntries(config);
    const std::map<wxString, wxString> joins = ReadJoinRecords(config);
    std::string utf8Value;
    // Each entry logs a few lines (the transfer it makes some more): they
    // are written together, but for a prompt of the addition (see
    // AskWithDebugLogWritten).
    struct Gathered {
        PVTransferRowStore& store;
        explicit Gathered(PVTransferRowStore& s) : store(s) { store.GatherDebugLog(true); }
        ~Gathered() { store.GatherDebugLog(false); }
        Gathered(const Gathered&) = delete;
        Gathered& operator=(const Gathered&) = delete;
    } gathered(*this);
    for (const auto& [name, value] : entries) {
        std::vector<wxString> problems;
        const auto reveal = [this, &name](const wxString& stored, wxString& password) {
            bool ok = true;
            password =
                RevealPassword(stored, "QueuedFiles/" + name, [&ok](const std::string&) { ok = false; });
            return ok;
        };
        PVSavedEntry entry = ParseSavedEntry(value, reveal, &problems);
        // One write of the log per entry (two when a check failed, which
        // is logged between them), made in UTF-8 as the log takes it.
        std::string lines;
        AppendUtf8(lines, name);
        lines += " -> ";
        std::string url;
        utf8Value.clear();
        if (AppendUtf8(utf8Value, value)) {
            AppendMaskedSavedEntry(lines, utf8Value, &url);
        } else {
            AppendUtf8(url, MaskedForLog(entry.url));
        }
        lines += '\n';
        if (!problems.empty()) {
            m_host.DebugLogUtf8(lines);
            lines.clear();
            for (const wxString& failed : problems) {
                m_host.Assert(failed);
            }
        }
        lines += "Url: ";
        lines += url;
        lines += '\n';
        const wxString id = IsUploadIdentifier(entry.id, entry.url) ? wxString("********") : entry.id;
        for (const auto& [label, text] : {std::pair<const char*, const wxString*>{"File: ", &entry.file},
                                          {"DD: ", &entry.destination},
                                          {"MFS: ", &entry.maxFileSize},
                                          {"ID: ", &id}}) {
            lines += label;
            AppendUtf8(lines, *text);
            lines += '\n';
        }
        if (entry.hasTransferred) {
            lines += "RT: ";
            lines += std::to_string(entry.transferred);
            lines += '\n';
        }
        m_host.DebugLogUtf8(lines);
        if (entry.file.empty()) {
            continue;
        }
        if (entry.upload && entry.passwordLost) {
            m_host.ShowMessage(_("Saved file ") + entry.file +
                               _(" not added to queue: its password could not be read"));
            continue;
        }
        // A second row for the same file or id would write the same part
        // files (and upload twice): a listed transfer is never added again.
        const wxString& duplicateKey = entry.upload ? entry.file : entry.id;
        if (FindItem(duplicateKey, &CPVFileTransfer::CompareItem) >= 0) {
            m_host.ShowMessage(_("Saved file ") + entry.file + _(" not added to queue: duplicated"));
            continue;
        }
        const bool isFile = entry.upload ? entry.depth == 0 : entry.remoteOrKind == wxS("0");
        PVAddRequest request;
        request.upload = entry.upload;
        request.isFile = isFile;
        request.finished = isFile && entry.finished;
        if (!entry.upload && isFile && !entry.finished && JoinedBeforeRestart(joins, name, entry)) {
            m_host.DebugLog("The join of " + entry.file + " ended before the restart: it is finished\n");
            request.finished = true;
            // Left when the end came between the rename and its removal.
            const wxString record = PartSizeRecordPath(DownloadTargetOf(entry), entry.id);
            if (IsInsideFolder(entry.destination, record)) {
                RemovePartSizeRecord(record);
            }
        }
        // What the request takes is swapped out of the entry (the toolkit's
        // strings have no move), but for the texts read after the addition
        // (an upload's file and address).
        if (!entry.upload) {
            request.name.swap(entry.file);
            request.destination.swap(entry.destination);
            request.id.swap(entry.id);
        } else if (isFile) {
            request.name = entry.file;
            request.destination.swap(entry.destination);
            request.id = entry.url;
        } else {
            request.name = FolderOfSavedFile(entry.file, entry.depth);
            request.destination.swap(entry.rowDestination);
            request.id = entry.url;
        }
        request.description.swap(entry.description);
        request.password.swap(entry.password);
        request.recipients.swap(entry.recipients);
        request.includeSubfolders = entry.includeSubfolders;
        request.size = entry.size;
        request.shared = entry.shared;
        CPVFileTransfer* transfer = add(request);
        if (transfer == nullptr) {
            continue;
        }
        if (entry.upload) {
            // The bytes the service already holds of the saved file (of a
            // folder: of the file it was working on) are not sent again.
            transfer->SetUploadResume(entry.file, entry.url, entry.finished, entry.transferred);
        }
        if (entry.upload && !isFile && !entry.remoteOrKind.empty()) {
            // The folder made for it by the earlier run: it verifies what
            // is there rather than making a second one.
            transfer->SetRemoteFolderID(entry.remoteOrKind);
        }
        if (!isFile && entry.finished) {
            transfer->FinishTransfer(false);
        }
        if (transfer->GetTransferred() > 0 || transfer->IsFolder()) {
            RefreshContainingRow(transfer);
        }
    }
}

CPVFileTransfer* PVTransferRowStore::AddTransfer(PVTransferHost& transfers, const PVAddRequest& request) {
    std::unique_ptr<CPVFileTransfer> transfer = MakeTransfer(transfers, request);
    if (request.finished) {
        MarkRestoredFinished(*transfer);
    }
    CPVFileTransfer* added = transfer.get();
    InsertRow(std::move(transfer));
    return added;
}
