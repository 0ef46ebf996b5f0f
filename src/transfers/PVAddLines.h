#pragma once

// What one line of a pending addition names: a local file or folder to
// upload (a path, "file://" or "folder://" and a path, or a row of the local
// browser), or a file or folder of the service to download (its web link).
// Window-free: the link prefixes and the file system are asked through the
// functions given.

#include <wx/string.h>

#include <functional>

enum class PVAddKind { Unknown, UploadFile, UploadFolder, DownloadFile, DownloadFolder };

struct PVAddLine {
    PVAddKind kind = PVAddKind::Unknown;
    wxString path;         // upload: the local path
    long browserRow = -1;  // upload: a row of the local browser instead of a path
    wxString id;           // download: the service id (6 or 8 letters and digits)
    wxString name;         // download: a safe local name, empty when the link had none
    bool shared = false;   // download: an item of another user's shared folder
};

struct PVAddLineTests {
    // The text begins with the web site's file (folder) link prefix; `rest`
    // receives what follows it.
    std::function<bool(const wxString& text, wxString& rest)> isFileLink;
    std::function<bool(const wxString& text, wxString& rest)> isFolderLink;
    // The web site's host name without "www.", as links name it.
    wxString siteHost;
    std::function<bool(const wxString& path)> fileExists;
    std::function<bool(const wxString& path)> folderExists;
};

// A line as the user's text gives it, normalised and classified; Unknown for
// anything else (an id that is not 6 or 8 ASCII letters and digits included).
PVAddLine ClassifyAddLine(const wxString& line, const PVAddLineTests& tests);
