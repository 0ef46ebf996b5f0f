#pragma once

// What the application needs of the windows it reports to, beyond what the
// main window's parts offer to everyone: the transfer list's rows (the
// session's view of them) and the local browser's folder. Where a part
// offers neither, a result is left unapplied with a debug line.

#include <wx/string.h>

#include "PVTransferRows.h"

// The local browser's shown folder.
class PVLocalFolderView {
public:
    virtual ~PVLocalFolderView() = default;
    virtual wxString GetCurrentLocalPath() = 0;
    virtual void Populate(bool history) = 0;
};
