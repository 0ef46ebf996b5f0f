#pragma once

// The remote browser's answers that need no window: its two path forms (a
// path of folder ids and the parallel path of names), the links it writes,
// what it refuses, its detail columns and their sort codes.
//
// The current folder is "/" at the account's root and "/" id "/" id2 "/"
// below it; another account's share starts with ":" id "/", and folders in
// a share carry the ":" in their ids too.

#include <wx/string.h>

#include <array>
#include <cstdint>

class PVFileBrowserItem;

namespace pvremote {

// The id of the current folder: "0" at the root; with `strip`, without the
// first character (the ":" of a share's ids).
wxString CurrentFolderID(const wxString& folder, bool strip);
// In another account's share.
bool IsShared(const wxString& folder);
// At the top of another account's share.
bool IsAtShareRoot(const wxString& folder);
// The folder one level up of the current one, as a folder id ("0" for the root).
wxString ParentFolderID(const wxString& folder);
// Where dropped service items move to: the parent folder for the ".." row, a
// folder row's own folder, and otherwise the current folder when none of
// them is listed here; empty when they would stay where they are.
enum class DropTarget { None, Dots, Folder, File };
wxString MoveDestination(const wxString& folder, DropTarget target, const wxString& targetFolderID,
                         bool listedHere);
// The last name of a display path ("" for "/").
wxString LastName(const wxString& displayPath);

// Removes CR, LF and every other control character: a name written into a
// link line must stay on that line.
wxString WithoutControlCharacters(const wxString& name);
// What the service gives as a folder or file id: 6 or 8 letters and digits.
bool IsServiceID(const wxString& id);

// The link of the current folder, queued when nothing is selected:
// site + "/folder/" + id + "|" + the folder's name (the last level of its
// display path).
wxString DefaultTransferSource(const wxString& folder, const wxString& folderName, const wxString& site);
// An item's link: site + "/folder/" or "/file/" + its id + "|"; empty without an id.
wxString ItemURL(const PVFileBrowserItem& item, const wxString& site);

// Whether the remote browser refuses one permission bit.
bool Vetoed(uint32_t maskedBit, bool shared, bool canUpload);

// The sort code a click on a detail column (3 to 9) selects.
int ColumnSortOrder(int column, int current);

constexpr int kFirstDetailColumn = 3;
constexpr int kDetailColumnCount = 7;
// The headings of columns 3 to 9.
std::array<wxString, kDetailColumnCount> DetailColumnHeadings();

struct DetailColumns {
    std::array<wxString, kDetailColumnCount> texts;  // columns 3 to 9
    bool red = false;                                // a download or time limit applies
};
// The detail columns of an item at `now` (seconds since 1970, local clock).
DetailColumns ColumnTexts(const PVFileBrowserItem& item, int64_t now);
// Whether a download or time limit applies to the item at `now` (its row is red).
bool LimitApplies(const PVFileBrowserItem& item, int64_t now);

}  // namespace pvremote
