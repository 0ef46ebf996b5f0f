#pragma once

// What the replies of the remote browsers' own calls (listings, renames,
// deletions, moves, new folders, sent links) do to the browsers, without a
// transfer involved. The application's result handling hands such results
// here on the main thread.

#include <wx/string.h>

#include <vector>

#include "libparcelviaapi.h"

class CPVAPIEvent;
class PVBrowserHost;
class PVFileBrowserRemote;

namespace pvremote {

// Applies the result when it is one of those calls; false when it is not.
bool ApplyBrowserResult(PVBrowserHost& host, const CPVAPIEvent& event);

// The browser a listing or folder reply goes to: the window that asked, or
// the main window's remote browser when no window did; null when that
// window is gone.
PVFileBrowserRemote* TargetBrowser(PVBrowserHost& host, const CPVAPIEvent& event);

// A folder record (a new or changed folder) applied to that browser: shown
// when it lies in the folder shown there, else its row goes.
void ApplyFolderRecord(PVBrowserHost& host, const CPVAPIEvent& event, const libpvapi::FolderInfo& record);

// The box of per-item errors of a deletion or move ("delete"/"move",
// "file"/"folder"); nothing for an empty list.
wxString ErrorListText(const libpvapi::ErrorInfoList& errors, const wxString& operation,
                       const wxString& kind);
void ShowErrorList(PVBrowserHost& host, const libpvapi::ErrorInfoList& errors, const wxString& operation,
                   const wxString& kind);

}  // namespace pvremote
