#pragma once

// What the transfer list asks of the file browsers beside it and of their
// dialogs. The list does not know the browsers: the main window, which holds
// both, hands these in. A part left empty answers as a hidden browser or a
// cancelled dialog would.

#include <wx/string.h>

#include <cstdint>
#include <functional>

#include "PVAddSteps.h"

struct PVListBrowsers {
    // The local browser's current folder; false while it is hidden.
    std::function<bool(wxString& path)> localFolder;
    // The local path of a row of the local browser; false while it is hidden.
    std::function<bool(long row, wxString& path)> localItemPath;
    // The remote browser's current folder id; false without a remote browser.
    std::function<bool(wxString& folderId)> remoteFolder;
    // Whether the remote browser shows another account's shared folder.
    std::function<bool()> remoteIsShared;
    // The name the remote browser lists for an id; empty when it lists none.
    std::function<wxString(const wxString& id)> remoteItemName;
    // The properties dialog of one upload (a file or a folder at `path`);
    // false unless it ended with OK, else its values in `chosen`.
    std::function<bool(const wxString& path, bool isFile, bool canDownload, PVUploadProperties& chosen)>
        askUploadProperties;
    // The folder-add dialog for a folder to upload or download; false unless
    // it ended with OK, else the folder's size and whether subfolders go too.
    std::function<bool(const wxString& subject, bool download, bool shared, uint64_t& size,
                       bool& includeSubfolders)>
        confirmFolder;
};
