#pragma once

// The toolkit's standard folders, with the user's desktop folder added (the
// XDG "DESKTOP" folder of user-dirs.dirs, or ~/Desktop).

#include <wx/stdpaths.h>

class PVStandardPaths : public wxStandardPaths {
public:
    PVStandardPaths() = default;
    wxString GetDesktopDir() const { return GetUserDir(Dir_Desktop); }
};
