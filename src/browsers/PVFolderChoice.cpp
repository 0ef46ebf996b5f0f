#include "PVFolderChoice.h"

#include "PVTrovel.h"

bool SelectLimitFolder(wxWindow* /*parent*/, const wxString& /*current*/, wxString& /*id*/,
                       wxString& /*name*/) {
    // The program has no folder-select window yet: the destination stays.
    wxGetApp().DebugPrintf("Properties: no folder choice available, destination unchanged\n");
    return false;
}
