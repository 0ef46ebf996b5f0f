/*
 * Adds up the folders, files and bytes behind a selection and works out whether its remote folders
 * are shared. A remote folder's contents come from totals the lookup fetches from the service, a
 * local folder's from a scan of the disk, and a single file from its own item. The progress object
 * is asked along the way and can stop the count. Everything is summed in 64 bits and cut to the
 * summary's 32-bit counts only at the end.
 */
#include "PVSelectionSummary.h"

#include <wx/intl.h>

#include <algorithm>
#include <cstdint>

#include "PVDirScanProgress.h"
#include "PVDirScanTraverser.h"
#include "PVFileBrowserItem.h"
#include "PVLocalPaths.h"
#include "PVMiscFunctions.h"
#include "libparcelviaapi.h"

namespace {

// Files counted between two progress texts while only files are met.
constexpr int kFilesPerPulse = 100;

// Two flags per state: some items have it, some have not.
struct StateFlags {
    bool some = false;
    bool someNot = false;
    // Noting only true gives checked, only false unchecked, and both undetermined. With nothing
    // noted, as for a selection of files, the state is unchecked.
    void Note(bool value) { (value ? some : someNot) = true; }
    int State() const {
        if (some && someNot) {
            return PVSelectionSummary::kUndetermined;
        }
        return some ? PVSelectionSummary::kChecked : PVSelectionSummary::kUnchecked;
    }
};

std::string ToUtf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // The length is passed along, so a zero character inside the text does not cut it short.
    return std::string(utf8.data(), utf8.length());
}

}  // namespace

wxString SummaryProgressText(long files, long folders, const wxString& sizeText) {
    return wxString::Format(_("Getting information about the files/folders...\n\tFiles: %li\n\tFolders: "
                              "%li\n\tTotal size: "),
                            files, folders) +
           sizeText;
}

PVRemoteFolderLookup MakeRemoteFolderLookup(libpvapi::ServiceAPI& client, const std::string& session) {
    // The client is held by reference and must outlive the returned function; the session is
    // copied.
    return [&client, session](const wxString& id, bool shared, libpvapi::FolderInfo& folder) {
        if (shared) {
            libpvapi::SharedFolderInfo reply;
            if (client.FoldersGetShared(session, ToUtf8(id), &reply).GetResult() != libpvapi::LIBPVAPI_OK) {
                return false;
            }
            // The share's reply is a larger record, so its folder part is copied out, and only
            // after success.
            folder = reply.folder;
            return true;
        }
        return client.FoldersGetInfo(session, ToUtf8(id), &folder).GetResult() == libpvapi::LIBPVAPI_OK;
    };
}

PVSelectionSummary CountSelection(const std::vector<const PVFileBrowserItem*>& items,
                                  PVDirScanProgress& progress, const PVRemoteFolderLookup& lookup) {
    uint64_t folders = 0;
    uint64_t files = 0;
    uint64_t size = 0;
    StateFlags shared;
    StateFlags business;
    int counter = 0;
    for (const PVFileBrowserItem* item : items) {
        ++counter;
        if (item->IsFolder()) {
            ++folders;
            if (item->IsRemote()) {
                const wxString& id = item->GetFolderID();
                // The ":" only marks a share and is not sent: ":ab12cd" is looked up as "ab12cd"
                // with the shared flag set.
                const bool inShare = id.StartsWith(":");
                libpvapi::FolderInfo folder;
                // With no lookup, or one that fails, the folder counts as one folder without
                // contents.
                if (lookup && lookup(inShare ? id.Mid(1) : id, inShare, folder)) {
                    // Negative totals are raised to 0 before the cast; -1 would otherwise become a
                    // huge unsigned number.
                    folders += static_cast<uint64_t>(std::max<int32_t>(folder.total_folders, 0));
                    files += static_cast<uint64_t>(std::max<int32_t>(folder.total_files, 0));
                    size += static_cast<uint64_t>(std::max<int64_t>(folder.total_size, 0));
                }
                shared.Note(item->IsShared());
                business.Note(item->IsBusinessShared());
                // A cancel here ends the loop and returns the totals so far, whereas a cancel at a
                // local folder returns a default summary.
                if (!progress.Pulse(SummaryProgressText(static_cast<long>(files), static_cast<long>(folders),
                                                        FormatSize(size)))) {
                    break;
                }
            } else {
                if (!progress.Pulse(wxString())) {
                    return PVSelectionSummary();
                }
                PVDirScanTraverser scan(&progress, static_cast<long>(files), static_cast<long>(folders),
                                        size);
                scan.Scan(PVLocalPaths::PlainPath(item->GetNavKey()), false);
                if (scan.IsCancelled()) {
                    return PVSelectionSummary();
                }
                folders += static_cast<uint64_t>(scan.GetFolderCount());
                files += static_cast<uint64_t>(scan.GetFileCount());
                size += scan.GetTotalSize();
            }
        } else {
            // The counter runs over folders too and is raised before this test, so with files
            // alone the first text appears at the 101st item.
            if (counter > kFilesPerPulse) {
                if (!progress.Pulse(SummaryProgressText(static_cast<long>(files), static_cast<long>(folders),
                                                        FormatSpeed(static_cast<float>(size))))) {
                    break;
                }
                counter = 0;
            }
            ++files;
            // An unknown size (-1) is no size at all.
            if (item->GetSize() > 0) {
                size += static_cast<uint64_t>(item->GetSize());
            }
        }
    }
    const auto clamp32 = [](uint64_t value) {
        // A count of 4294967296 becomes 4294967295; a plain cast would wrap it to 0.
        return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
    };
    return PVSelectionSummary(clamp32(folders), clamp32(files), size, shared.State(), business.State());
}
