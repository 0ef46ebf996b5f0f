#pragma once

// The service's web links in typed, pasted and dropped text, without a
// window: the link tests, the single-link and multi-link searches, the
// folder-link procedure, and turning dropped data into one text.

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PVQueueItem.h"

// The web site host ("www." and the domain) of the configured public site.
wxString WebSiteHost();

// True when the text begins with the site's file (folder) link prefix, over
// https or http; `rest` then receives what follows, and is left alone otherwise.
bool IsFileLink(const wxString& text, wxString* rest = nullptr);
bool IsFolderLink(const wxString& text, wxString* rest = nullptr);
bool IsServiceLink(const wxString& text, wxString* rest = nullptr);
// The same on a given host.
bool IsFileLinkOn(const wxString& host, const wxString& text, wxString* rest = nullptr);
bool IsFolderLinkOn(const wxString& host, const wxString& text, wxString* rest = nullptr);

struct PVFoundLink {
    enum class Kind { None, File, Folder };
    Kind kind = Kind::None;
    wxString id;

    bool operator==(const PVFoundLink& other) const { return kind == other.kind && id == other.id; }
};

// One typed link: a whole file link ("file", "pro" or "pro/dl", with or
// without the scheme and "www."), or text ending with a folder link.
PVFoundLink FindSingleLink(const wxString& text, const wxString& host);
// Every link that ends a line, top to bottom; line ends of any system count.
std::vector<PVFoundLink> FindLinksInLines(const wxString& text);

wxString CanonicalFileLink(const wxString& host, const wxString& id);
wxString CanonicalFolderLink(const wxString& host, const wxString& id);
// The message for typed text that is no link, with its hint.
wxString NotALinkMessage(const wxString& text, const wxString& host);

// --- the folder-link procedure ------------------------------------------

// What the folder-add dialog (or a remembered choice) answers.
struct PVFolderChoice {
    static constexpr int kCancel = 5101;  // the toolkit's cancel id
    static constexpr int kAdd = 5118;     // the toolkit's add id
    static constexpr int kBrowse = 5137;
    int result = kCancel;
    bool includeSubfolders = false;
    int64_t totalSize = 0;
    bool remember = false;
};

struct PVFolderLinkServices {
    // Asks about one shared folder by its id.
    std::function<PVFolderChoice(const wxString& id)> choose;
    // Opens the shared folder in the remote browser.
    std::function<void(const wxString& id)> browse;
    std::function<void(const CPVQueueItem&)> queue;
    std::function<wxString()> readAction;  // "SharedFolderAddAction"
    std::function<void(const wxString&)> writeAction;
    std::function<void(const wxString&)> debugLog;
};

void RunFolderLinkProcedure(const wxString& id, const wxString& host, const PVFolderLinkServices& services);

// --- dropped data -------------------------------------------------------

struct PVDroppedText {
    wxString text;
    std::vector<wxString> refused;  // activity-log lines of names refused
};

// A URI list as dropped by a file manager or a web browser: local files
// become their paths, each followed by a line feed (a path holding a line end
// is refused); any other addresses arrive as the list's text.
PVDroppedText UriListToText(const std::string& uriList);
// The paths of a dropped file list, each followed by a line feed.
PVDroppedText FileNamesToText(const std::vector<wxString>& names);
