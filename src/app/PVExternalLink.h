#pragma once

// Links handed to the program from outside (the launcher's add-link message or
// the "addlink" option): which of them become entries of the transfer list,
// which are malformed, and the one link kept while logged out.

#include <wx/string.h>

#include <functional>

#include "PVQueueItem.h"

// A link from outside, classified.
struct PVExternalLink {
    enum class Kind { Malformed, File, Folder, Local };
    Kind kind = Kind::Malformed;
    wxString text;        // the list entry's text; empty when malformed
    bool shared = false;  // a folder of the link scheme: another user's shared folder
};

// An id the service hands out for a file or folder: 6 or 8 ASCII letters or
// digits. Anything else in a link or a list line is not one of its ids.
bool IsServiceId(const wxString& id);

// "https://" and the service's public web host (the build setting, or the
// configuration key "ServiceSiteHost"): the start of every public link.
wxString PublicSiteAddress();

// Classifies one link. A link scheme id must be 6 or 8 ASCII letters or
// digits, and no link may hold a control character (it would add more than one
// line to the list).
PVExternalLink ParseExternalLink(const wxString& link, const wxString& siteAddress);

// A link from outside as one line of text: control characters shown escaped.
wxString EscapedLinkText(const wxString& link);

// The activity-log text for a malformed link; control characters are shown
// escaped so that the link cannot add lines of its own to the log.
wxString MalformedLinkMessage(const wxString& link);

enum class PVLinkOutcome { Empty, Malformed, Queued, KeptPending };

// Takes a link on the main thread: queues it with `list` when logged in and a
// list exists, otherwise keeps it in `pendingLink` (replacing an older one);
// reports a malformed link through `report` and leaves the pending link alone.
PVLinkOutcome TakeExternalLink(const wxString& link, const wxString& siteAddress, bool loggedIn,
                               PVQueueItemTarget* list, wxString& pendingLink,
                               const std::function<void(const wxString&)>& report);

// After a login: queues the kept link and forgets it. A folder link keeps the
// shared-folder flag it would have had when queued at once; every other flag
// is off. False when there is none or no list to take it.
bool HandOverPendingLink(wxString& pendingLink, const wxString& siteAddress, PVQueueItemTarget* list);
