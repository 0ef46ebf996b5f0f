#pragma once

// The counts the properties dialog shows for folders and for several items:
// folders and files (those selected plus everything inside the selected
// folders), their total size, and whether the selected folders are shared and
// business-shared. Gathering them needs no window: the service's answers and
// the progress shown come through the caller.

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PVDirScanProgress;
class PVFileBrowserItem;

namespace libpvapi {
class ServiceAPI;
struct FolderInfo;
}  // namespace libpvapi

class PVSelectionSummary {
public:
    // The states are the toolkit's three-state check-box values, so they can
    // be handed to a three-state check box as they are.
    static constexpr int kUnchecked = 0;
    static constexpr int kChecked = 1;
    static constexpr int kUndetermined = 2;

    PVSelectionSummary() = default;
    PVSelectionSummary(uint32_t folders, uint32_t files, uint64_t size, int shared, int business)
        : m_folders(folders), m_files(files), m_size(size), m_shared(shared), m_business(business) {}

    uint32_t GetFolderCount() const { return m_folders; }
    uint32_t GetFileCount() const { return m_files; }
    uint64_t GetTotalSize() const { return m_size; }
    int GetSharedState() const { return m_shared; }
    int GetBusinessState() const { return m_business; }

    bool operator==(const PVSelectionSummary& other) const {
        return m_folders == other.m_folders && m_files == other.m_files && m_size == other.m_size &&
               m_shared == other.m_shared && m_business == other.m_business;
    }

private:
    uint32_t m_folders = 0;
    uint32_t m_files = 0;
    uint64_t m_size = 0;
    int m_shared = kUndetermined;
    int m_business = kUndetermined;
};

// Asks the service about one remote folder: by folders.getShared when
// `shared` (a folder of another account's share, id without its ":"), else by
// folders.getInfo. False when the service did not answer with the folder.
using PVRemoteFolderLookup =
    std::function<bool(const wxString& id, bool shared, libpvapi::FolderInfo& folder)>;

// The lookup through a client object with a session key; every call is
// synchronous.
PVRemoteFolderLookup MakeRemoteFolderLookup(libpvapi::ServiceAPI& client, const std::string& session);

// Counts the items in order. Remote folders add the service's totals; local
// folders count themselves plus what the directory scan finds below them.
// Cancelling the progress stops the loop (on a local folder: the default
// summary at once). A file of unknown size (-1) adds nothing to the size.
PVSelectionSummary CountSelection(const std::vector<const PVFileBrowserItem*>& items,
                                  PVDirScanProgress& progress, const PVRemoteFolderLookup& lookup);

// The progress text: files and folders so far and the size text given.
wxString SummaryProgressText(long files, long folders, const wxString& sizeText);
