/*
 * Turns one listed directory entry into a browser item, with size and time set for files only, and
 * formats an item's time for display.
 */
#include "PVLocalRows.h"

#include <wx/datetime.h>

#include <ctime>

namespace pvlocalrows {

std::unique_ptr<PVFileBrowserItemLocal> ItemOfEntry(const wxString& folder, const wxString& name,
                                                    bool isFolder, int64_t size, int64_t modified) {
    auto item = std::make_unique<PVFileBrowserItemLocal>(folder + name);
    if (isFolder) {
        item->SetFolderID(wxEmptyString);
    } else {
        item->SetFileID(wxEmptyString);
        item->SetSize(size);
        item->SetTime(modified);
    }
    return item;
}

wxString DateModifiedText(const PVFileBrowserItem& item) {
    // Zero stands for no time; formatting it would show a date in 1970 or just before.
    if (item.GetTime() == 0) {
        return wxString();
    }
    const wxDateTime when(static_cast<time_t>(item.GetTime()));
    return when.Format("%x") + " " + when.Format("%X");
}

}  // namespace pvlocalrows
