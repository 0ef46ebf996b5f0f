#pragma once

// What the main window uses of a file-browser panel (the local or the remote
// one): a window in the browser splitter that lists a folder.

#include <wx/string.h>

class wxWindow;

class PVBrowserPane {
public:
    virtual ~PVBrowserPane() = default;

    virtual wxWindow* GetWindow() = 0;
    // Lists the current folder again; `history` adds a history entry.
    virtual void Populate(bool history) = 0;
    // Removes every row.
    virtual void ClearItems() = 0;
    // Gives the keyboard focus to the browser's list.
    virtual void FocusList() = 0;
    // Opens another account's shared folder by its id (remote browser only).
    virtual void EnterSharedFolder(const wxString& folderId) = 0;
};

// The bits of what a browser lets the user do with its rows.
constexpr long kLocalBrowserActions = 0x3D0F;
constexpr long kRemoteBrowserActions = 0x3DFF;
