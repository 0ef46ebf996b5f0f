/*
 * Recognises the service's links in text and turns dropped data into text with one entry per line.
 * The link checks differ in strictness: the prefix tests look only at how a text begins,
 * FindSingleLink matches a pattern for one host, and FindLinksInLines accepts a link path on any
 * host at a line's end. RunFolderLinkProcedure takes a folder id and reaches the dialog, queue and
 * stored setting solely through the callbacks it is given. Local names from both kinds of drop
 * pass through AddName. No state is kept between calls.
 */
#include "PVDnD.h"

#include <wx/intl.h>
#include <wx/regex.h>
#include <wx/uri.h>

#include "PVChosenFiles.h"
#include "PVExternalLink.h"

namespace {

// Six or eight characters, nothing between: with the "/" and "$" that the callers put around it,
// "abc1234" (seven) fails. The outer parentheses make the whole id one group, which
// FindLinksInLines reads as group 2.
const char* const kIdPattern = "(([a-zA-Z0-9]{6})|([a-zA-Z0-9]{8}))";

// The domain with every character that means something in a pattern escaped.
wxString EscapedForPattern(const wxString& text) {
    wxString escaped;
    for (const wxUniChar c : text) {
        // An unescaped dot would stand for any character, so "a.b" would also match "axb".
        if (wxString("\\^$.|?*+()[]{}").find(c) != wxString::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

wxString DomainOf(const wxString& host) {
    wxString domain = host;
    domain.StartsWith("www.", &domain);
    return domain;
}

// Case-sensitive, and it stops at the prefix: what follows, even nothing at all, is for the caller
// to check. With path "/file/", a text ending in "/file/abc123" leaves "abc123" in rest.
bool HasPrefixOn(const wxString& host, const wxString& path, const wxString& text, wxString* rest) {
    for (const char* scheme : {"https://", "http://"}) {
        wxString after;
        if (text.StartsWith(scheme + host + path, &after)) {
            if (rest != nullptr) {
                *rest = after;
            }
            return true;
        }
    }
    return false;
}

// Returns -1 for a character that is no hex digit, so PercentDecoded can test and convert with one
// function.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Works on bytes, so a UTF-8 character spread over several escapes comes together again: "%C3%A9"
// gives the bytes C3 A9. A "%" without two hex digits after it is kept as it stands.
std::string PercentDecoded(const std::string& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            // Skipping the digits also keeps decoded text from being decoded twice: "%2541" gives
            // "%41", not "A".
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The path of a "file:" address: "file:///path" or "file://localhost/path".
bool LocalPathOf(const std::string& uri, std::string& path) {
    for (const char* prefix : {"file://localhost/", "file:///"}) {
        const std::string p(prefix);
        if (uri.compare(0, p.size(), p) == 0) {
            path = "/" + PercentDecoded(uri.substr(p.size()));
            return true;
        }
    }
    return false;
}

// A line feed separates the entries, so a name holding a line break would read as two. Such a name
// goes to refused, and the names after it are still taken.
void AddName(PVDroppedText& dropped, const wxString& name) {
    if (name.find_first_of("\r\n") != wxString::npos) {
        dropped.refused.push_back(
            wxString::Format(_("The dropped file \"%s\" cannot be taken: its name holds a line break."),
                             EscapeControlCharacters(name)));
        return;
    }
    dropped.text += name + "\n";
}

}  // namespace

wxString WebSiteHost() {
    wxString host = PublicSiteAddress();
    host.StartsWith("https://", &host);
    return host;
}

bool IsFileLinkOn(const wxString& host, const wxString& text, wxString* rest) {
    return HasPrefixOn(host, "/file/", text, rest);
}

bool IsFolderLinkOn(const wxString& host, const wxString& text, wxString* rest) {
    return HasPrefixOn(host, "/folder/", text, rest);
}

bool IsFileLink(const wxString& text, wxString* rest) {
    return IsFileLinkOn(WebSiteHost(), text, rest);
}

bool IsFolderLink(const wxString& text, wxString* rest) {
    return IsFolderLinkOn(WebSiteHost(), text, rest);
}

// A failed test leaves rest alone, so rest is filled by whichever of the two matched.
bool IsServiceLink(const wxString& text, wxString* rest) {
    return IsFileLink(text, rest) || IsFolderLink(text, rest);
}

wxString CanonicalFileLink(const wxString& host, const wxString& id) {
    return "https://" + host + "/file/" + id;
}

wxString CanonicalFolderLink(const wxString& host, const wxString& id) {
    return "https://" + host + "/folder/" + id;
}

PVFoundLink FindSingleLink(const wxString& text, const wxString& host) {
    const wxString domain = EscapedForPattern(DomainOf(host));
    const wxRegEx file("^(http(s)?://)?(www\\.)?" + domain + "/(file|pro|pro/dl)/" + kIdPattern + "$",
                       wxRE_EXTENDED);
    const wxRegEx folder("(http(s)?://)?(www\\.)?" + domain + "/folder/" + kIdPattern + "$", wxRE_EXTENDED);
    PVFoundLink found;
    // Matches may be called only on a pattern that compiled, hence the IsValid test first.
    if (file.IsValid() && file.Matches(text)) {
        found.kind = PVFoundLink::Kind::File;
    } else if (folder.IsValid() && folder.Matches(text)) {
        found.kind = PVFoundLink::Kind::Folder;
    } else {
        return found;
    }
    // Both patterns end in a slash and the id, and an id holds no slash.
    found.id = text.AfterLast('/');
    return found;
}

std::vector<PVFoundLink> FindLinksInLines(const wxString& input) {
    // Links pasted from another system end their lines with "\r\n" or "\r".
    wxString text = input;
    // The pair goes first, or each "\r\n" would become two line feeds.
    text.Replace("\r\n", "\n");
    text.Replace("\r", "\n");
    // wxRE_NEWLINE lets "$" match at the end of each line instead of only at the end of the text.
    const wxRegEx pattern(wxString("/(folder|file|pro|pro/dl)/") + kIdPattern + "$",
                          wxRE_ADVANCED | wxRE_ICASE | wxRE_NEWLINE);
    std::vector<PVFoundLink> links;
    // Each pass takes the first match and cuts it out, so the next search finds the following one.
    // A line that still ends in a link after the cut counts again: "/file/abc123/file/def456"
    // yields def456, then abc123.
    while (pattern.IsValid() && pattern.Matches(text)) {
        PVFoundLink link;
        link.kind = pattern.GetMatch(text, 1).IsSameAs("folder", false) ? PVFoundLink::Kind::Folder
                                                                        : PVFoundLink::Kind::File;
        link.id = pattern.GetMatch(text, 2);
        links.push_back(link);
        // With nothing replaced the text would stay the same and the loop would not end.
        if (pattern.ReplaceFirst(&text, wxEmptyString) != 1) {
            break;
        }
    }
    return links;
}

wxString NotALinkMessage(const wxString& text, const wxString& host) {
    const wxString hint =
        _(" (must start with http(s)://") + host + _("/ and contain a 6 or 8 character link)");
    if (text.empty()) {
        return _("Please enter a Parcelvia URL") + hint;
    }
    return _("Can't download URL ") + "\"" + text + "\"" + _(": not a parcelvia download URL!") + hint;
}

void RunFolderLinkProcedure(const wxString& id, const wxString& host, const PVFolderLinkServices& services) {
    // A stored action answers in place of the dialog. If it is empty and choose is unset, or if it
    // is some other text, choice keeps its default kCancel and nothing is done.
    const wxString action = services.readAction ? services.readAction() : wxString();
    PVFolderChoice choice;
    if (action.empty()) {
        if (services.choose) {
            choice = services.choose(id);
        }
    } else if (action == "AddRecursive" || action == "AddPlain") {
        choice.result = PVFolderChoice::kAdd;
        choice.includeSubfolders = action == "AddRecursive";
        // No dialog supplies a size on this path, so the queued item carries 1.
        choice.totalSize = 1;
    } else if (action == "Browse") {
        choice.result = PVFolderChoice::kBrowse;
    }
    // Stays empty on cancel and on an unknown result, so neither is stored. A choice taken from
    // the stored action has remember false and is not written back.
    wxString remembered;
    switch (choice.result) {
        case PVFolderChoice::kBrowse:
            remembered = "Browse";
            if (services.browse) {
                services.browse(id);
            }
            break;
        case PVFolderChoice::kCancel:
            break;
        case PVFolderChoice::kAdd: {
            remembered = choice.includeSubfolders ? "AddRecursive" : "AddPlain";
            CPVQueueItem item;
            item.text = CanonicalFolderLink(host, id);
            item.shared = true;
            item.includesubfolders = choice.includeSubfolders;
            // Folders of several gigabytes keep their whole size.
            item.size = choice.totalSize;
            if (services.queue) {
                services.queue(item);
            }
            break;
        }
        default:
            if (services.debugLog) {
                services.debugLog(wxString::Format(
                    "ERROR: Unknown dialog button ID result on folder add on main GUI: %i\n", choice.result));
            }
            break;
    }
    if (choice.remember && !remembered.empty() && services.writeAction) {
        services.writeAction(remembered);
    }
}

PVDroppedText UriListToText(const std::string& uriList) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= uriList.size()) {
        size_t end = uriList.find('\n', start);
        if (end == std::string::npos) {
            end = uriList.size();
        }
        std::string line = uriList.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
        start = end + 1;
    }
    PVDroppedText dropped;
    std::vector<std::string> paths;
    for (const std::string& line : lines) {
        std::string path;
        // One address that is no local file decides for the whole list: the paths gathered so far
        // are discarded and the kept lines, "file:" ones included, are returned undecoded.
        if (!LocalPathOf(line, path)) {
            // Web addresses (a link dragged from a web browser) stay text.
            for (const std::string& address : lines) {
                dropped.text += wxString::FromUTF8(address.c_str()) + "\n";
            }
            return dropped;
        }
        paths.push_back(path);
    }
    for (const std::string& path : paths) {
        wxString name = wxString::FromUTF8(path.c_str());
        // FromUTF8 gives an empty string for bytes that are not valid UTF-8. ISO 8859-1 has a
        // character for each byte, so the name is kept.
        if (name.empty() && !path.empty()) {
            name = wxString(path.c_str(), wxConvISO8859_1);
        }
        AddName(dropped, name);
    }
    return dropped;
}

PVDroppedText FileNamesToText(const std::vector<wxString>& names) {
    PVDroppedText dropped;
    for (const wxString& name : names) {
        AddName(dropped, name);
    }
    return dropped;
}
