/*
 * Answers the remote browser's questions from plain values: which folder a path of ids names,
 * where a drop goes, what a link or a detail column says. The path functions cut the id path at
 * its slashes and rely on its closing "/". A ":" at the start of an id marks a share, and that one
 * sign decides how links are written and which path counts as a share's top. The column functions
 * take the current time as an argument, so a row's texts and its red mark can be worked out for
 * the same moment.
 */
#include "PVRemotePaths.h"

#include <wx/datetime.h>
#include <wx/intl.h>

#include <algorithm>

#include "PVFileBrowserItem.h"
#include "PVFileBrowserModel.h"
#include "PVMiscFunctions.h"

namespace pvremote {

namespace {

wxString DateAndTime(int64_t seconds) {
    const wxDateTime moment(static_cast<time_t>(seconds));
    // A time that wxDateTime cannot hold leaves the text empty instead of failing in Format.
    if (!moment.IsValid()) {
        return wxString();
    }
    return moment.Format("%x") + " " + moment.Format("%X");
}

}  // namespace

wxString CurrentFolderID(const wxString& folder, bool strip) {
    if (folder == "/") {
        return "0";
    }
    // "/ab/cd/" is cut to "/ab/cd" and then to "cd". ":xy/" is cut to ":xy", which has no slash
    // left and is the id itself; with strip it becomes "xy".
    wxString id = folder.BeforeLast('/');
    if (id.Find('/') != wxNOT_FOUND) {
        id = id.AfterLast('/');
    }
    if (strip && !id.empty()) {
        id = id.Mid(1);
    }
    return id;
}

bool IsShared(const wxString& folder) {
    // CurrentFolderID begins with ":", found without building it: the browser
    // asks for every item a listing adds.
    const size_t last = folder.find_last_of('/');
    // The account's root "/" has its only slash at 0 and no id before it.
    if (last == wxString::npos || last == 0) {
        return false;
    }
    const size_t before = folder.find_last_of('/', last - 1);
    // For "/ab/:cd/" the slashes found are at 7 and 3, so the id starts at 4 with ":". For ":xy/"
    // there is no earlier slash and the id starts at 0.
    const size_t start = before == wxString::npos ? 0 : before + 1;
    return start < last && folder[start] == ':';
}

bool IsAtShareRoot(const wxString& folder) {
    // ":xy/" has nothing after its first slash; ":xy/:cd/" still has ":cd/" and is below the top.
    return IsShared(folder) && folder.AfterFirst('/').empty();
}

wxString ParentFolderID(const wxString& folder) {
    // "/ab/cd/" loses "cd" and gives "ab". "/ab/" and the top of a share, ":xy/", both end up
    // empty and give "0". ":xy/:cd/" gives ":xy", with the colon kept.
    const wxString up = folder.BeforeLast('/').BeforeLast('/');
    const wxString id = up.Find('/') == wxNOT_FOUND ? up : up.AfterLast('/');
    return id.empty() || id == "/" ? wxString("0") : id;
}

wxString MoveDestination(const wxString& folder, DropTarget target, const wxString& targetFolderID,
                         bool listedHere) {
    switch (target) {
        case DropTarget::Dots:
            return ParentFolderID(folder);
        case DropTarget::Folder:
            return targetFolderID;
        // A drop on a file row counts as a drop on the empty area: both mean the current folder.
        case DropTarget::None:
        case DropTarget::File:
            break;
    }
    return listedHere ? wxString() : CurrentFolderID(folder, false);
}

wxString LastName(const wxString& displayPath) {
    wxString path = displayPath;
    // Only one closing slash is removed: "Docs/Work/" gives "Work".
    if (path.EndsWith("/")) {
        path.RemoveLast();
    }
    return path.Find('/') == wxNOT_FOUND ? path : path.AfterLast('/');
}

wxString WithoutControlCharacters(const wxString& name) {
    wxString clean;
    clean.reserve(name.length());
    for (const wxUniChar c : name) {
        const auto code = static_cast<unsigned long>(c.GetValue());
        // Covers the control ranges below 0x20 and from 0x7f to 0x9f, and also the Unicode line
        // and paragraph separators, which some readers treat as a line end.
        if (code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0) || code == 0x2028 ||
            code == 0x2029) {
            continue;
        }
        clean += c;
    }
    return clean;
}

bool IsServiceID(const wxString& id) {
    if (id.length() != 6 && id.length() != 8) {
        return false;
    }
    // Compares with plain ASCII ranges, because a locale's letter test would accept accented
    // letters. An id with a share's ":" is refused as well.
    return std::all_of(id.begin(), id.end(), [](const wxUniChar c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

wxString DefaultTransferSource(const wxString& folder, const wxString& folderName, const wxString& site) {
    // Only a share's ids carry the ":" to strip.
    wxString id = CurrentFolderID(folder, IsShared(folder));
    wxString name = folderName;
    if (IsAtShareRoot(folder)) {
        // The display name of a share's top starts with ":", so ":Docs" is written as "Docs".
        name = name.AfterFirst(':');
    }
    if (id.empty()) {
        id = "0";
        name = wxGetTranslation("Root folder");
    } else if (name.empty()) {
        name = wxGetTranslation("Unknown name");
    }
    return site + "/folder/" + id + "|" + WithoutControlCharacters(name);
}

wxString ItemURL(const PVFileBrowserItem& item, const wxString& site) {
    // An item without an id has no link (a link without one would name nothing).
    if (item.GetNavKey().empty() || item.GetItemID(false).empty()) {
        return wxString();
    }
    return site + (item.IsFolder() ? "/folder/" : "/file/") + item.GetItemID(false) + "|";
}

// A share refuses changes and links alike. A drop also needs the right to upload, 0 is refused
// everywhere, and a bit not named here is allowed.
bool Vetoed(uint32_t maskedBit, bool shared, bool canUpload) {
    switch (maskedBit) {
        case 0:
            return true;
        case ALLOW_RENAME:
        case ALLOW_DELETE:
        case ALLOW_NEWFOLDER:
        case ALLOW_COPYLINK:
        case ALLOW_SENDLINK:
        case ALLOW_CUT:
        case ALLOW_PASTE:
            return shared;
        case ALLOW_DROP:
            return !canUpload || shared;
        default:
            return false;
    }
}

int ColumnSortOrder(int column, int current) {
    // Each entry is the column's odd code, and the even code just below it is the opposite
    // direction. Clicking column 3 gives 9, clicking again gives 8, then 9. Other columns give 1.
    static const int kAscending[kDetailColumnCount] = {9, 13, 7, 11, 15, 17, 19};
    if (column < kFirstDetailColumn || column >= kFirstDetailColumn + kDetailColumnCount) {
        return 1;
    }
    const int odd = kAscending[column - kFirstDetailColumn];
    return current == odd ? odd - 1 : odd;
}

std::array<wxString, kDetailColumnCount> DetailColumnHeadings() {
    return {wxGetTranslation("Downloads"),     wxGetTranslation("Upload time"),
            wxGetTranslation("Shared"),        wxGetTranslation("Description"),
            wxGetTranslation("Last Download"), wxGetTranslation("Time limit"),
            wxGetTranslation("Download limit")};
}

bool LimitApplies(const PVFileBrowserItem& item, int64_t now) {
    return !item.IsDots() && (item.GetDownloadLimit() != 0 || item.GetTimeLimitRemaining(now) != 0);
}

DetailColumns ColumnTexts(const PVFileBrowserItem& item, int64_t now) {
    // The index into texts is the column number less 3, so texts[2] is column 5. Texts not set
    // below stay empty, as they all do for the ".." row.
    DetailColumns columns;
    if (item.IsDots()) {
        return columns;
    }
    const int64_t remaining = item.GetTimeLimitRemaining(now);
    columns.red = LimitApplies(item, now);
    // A folder fills only the shared and description columns, but its red mark is already set.
    if (item.IsFolder()) {
        columns.texts[2] = item.IsShared() ? wxGetTranslation("Yes") : wxGetTranslation("No");
        columns.texts[3] = item.GetDescription();
        return columns;
    }
    const int32_t downloads = item.GetDownloads();
    const int32_t limit = item.GetDownloadLimit();
    columns.texts[0] = wxString::Format("%u", static_cast<unsigned>(downloads));
    if (limit != 0) {
        columns.texts[0] +=
            wxString::Format(wxGetTranslation(" (%i remaining)"), std::max(limit - downloads, 0));
    }
    columns.texts[1] = DateAndTime(item.GetTime());
    columns.texts[2] = wxGetTranslation("Yes");
    columns.texts[3] = item.GetDescription();
    // Without a download there is no last time to format.
    columns.texts[4] = downloads != 0 ? DateAndTime(item.GetLastDownloadTime()) : wxGetTranslation("Never");
    // The end of the limit is counted from now: 3600 seconds remaining shows the time one hour
    // ahead, followed by the duration.
    columns.texts[5] = remaining > 0 ? DateAndTime(now + remaining) + " (" + FormatDuration(remaining) +
                                           wxGetTranslation(" remaining") + ")"
                                     : wxGetTranslation("None");
    columns.texts[6] =
        limit != 0 ? wxString::Format("%u", static_cast<unsigned>(limit)) : wxGetTranslation("None");
    return columns;
}

}  // namespace pvremote
