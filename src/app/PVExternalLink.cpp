/*
 * Turns links from outside into transfer list entries, at once or after a login. TakeExternalLink
 * has ParseExternalLink classify the link, then queues the result or stores its text in the
 * caller's pendingLink, which HandOverPendingLink queues later. Only the text is stored, so the
 * shared flag is worked out again from the site address; both calls need the same siteAddress for
 * that.
 */
#include "PVExternalLink.h"

#include <wx/config.h>

#include "pvbuildconfig.h"

namespace {

const wxString kSchemePrefix = "parcelvia://";
const wxString kLocalPrefix = "file://";
const wxString kFolderMarker = "folder:";

bool IsControlCharacter(wxUniChar c) {
    const auto value = c.GetValue();
    // The upper range matters too: 0x85, for example, is a line break.
    return value < 0x20 || (value >= 0x7F && value <= 0x9F);
}

bool HasControlCharacter(const wxString& text) {
    for (const wxUniChar c : text) {
        if (IsControlCharacter(c)) {
            return true;
        }
    }
    return false;
}

bool IsAsciiAlnum(wxUniChar c) {
    // Explicit ranges keep accented letters out whatever the locale.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// What follows "parcelvia://" up to the next "/".
wxString SchemeLinkPart(const wxString& link) {
    // "Ab12Cd/name" after the scheme gives "Ab12Cd"; without a slash the whole rest is taken.
    return link.Mid(kSchemePrefix.length()).BeforeFirst('/');
}

}  // namespace

bool IsServiceId(const wxString& id) {
    if (id.length() != 6 && id.length() != 8) {
        return false;
    }
    for (const wxUniChar c : id) {
        if (!IsAsciiAlnum(c)) {
            return false;
        }
    }
    return true;
}

wxString PublicSiteAddress() {
    // A test or a user may point the program at another service.
    wxString host = PV_SITE_HOST;
    // Passing false keeps wxWidgets from creating a configuration object when none is set; the
    // built-in host then stands.
    if (const wxConfigBase* config = wxConfigBase::Get(false)) {
        host = config->Read("ServiceSiteHost", host);
    }
    return "https://" + host;
}

// Each early return leaves the kind Malformed and the text empty. After the scheme,
// "folder:Ab12Cd" gives the site address plus "/folder/Ab12Cd" with shared set, "Ab12Cd" gives
// "/file/Ab12Cd", and "folder:Ab1" is malformed because its id has three characters. Links
// starting with neither prefix, web addresses included, are malformed too.
PVExternalLink ParseExternalLink(const wxString& link, const wxString& siteAddress) {
    PVExternalLink result;
    if (HasControlCharacter(link)) {
        return result;
    }
    if (link.StartsWith(kSchemePrefix)) {
        const wxString part = SchemeLinkPart(link);
        const bool folder = part.StartsWith(kFolderMarker);
        const wxString id = folder ? part.AfterFirst(':') : part;
        if (!IsServiceId(id)) {
            return result;
        }
        result.kind = folder ? PVExternalLink::Kind::Folder : PVExternalLink::Kind::File;
        result.text = siteAddress + (folder ? "/folder/" : "/file/") + id;
        result.shared = folder;
    } else if (link.StartsWith(kLocalPrefix)) {
        result.kind = PVExternalLink::Kind::Local;
        result.text = link;
    }
    return result;
}

// Byte 0x1B becomes "\x1B". Backslashes already in the link are not doubled, so the result is for
// display and cannot be turned back into the link.
wxString EscapedLinkText(const wxString& link) {
    wxString shown;
    for (const wxUniChar c : link) {
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (IsControlCharacter(c)) {
            shown += wxString::Format("\\x%02X", static_cast<unsigned>(c.GetValue()));
        } else {
            shown += c;
        }
    }
    return shown;
}

wxString MalformedLinkMessage(const wxString& link) {
    return "Malformed link received from an external application \"" + EscapedLinkText(link) + "\"";
}

PVLinkOutcome TakeExternalLink(const wxString& link, const wxString& siteAddress, bool loggedIn,
                               PVQueueItemTarget* list, wxString& pendingLink,
                               const std::function<void(const wxString&)>& report) {
    if (link.empty()) {
        return PVLinkOutcome::Empty;
    }
    const PVExternalLink parsed = ParseExternalLink(link, siteAddress);
    if (parsed.kind == PVExternalLink::Kind::Malformed) {
        if (report) {
            report(MalformedLinkMessage(link));
        }
        return PVLinkOutcome::Malformed;
    }
    if (loggedIn && list != nullptr) {
        CPVQueueItem item;
        item.text = parsed.text;
        item.shared = parsed.shared;
        list->QueueItem(item);
        return PVLinkOutcome::Queued;
    }
    // Holds the converted text, not the link as received, so it can be queued later without
    // parsing.
    pendingLink = parsed.text;
    return PVLinkOutcome::KeptPending;
}

bool HandOverPendingLink(wxString& pendingLink, const wxString& siteAddress, PVQueueItemTarget* list) {
    if (pendingLink.empty() || list == nullptr) {
        return false;
    }
    // Only a folder link of the link scheme becomes a public folder link here,
    // and that one names another user's shared folder.
    CPVQueueItem item;
    item.text = pendingLink;
    item.shared = pendingLink.StartsWith(siteAddress + "/folder/");
    list->QueueItem(item);
    // Forgotten once handed over, so the next login does not queue it again.
    pendingLink.clear();
    return true;
}
