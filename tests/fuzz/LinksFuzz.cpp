// Links handed to the program from outside and the lines of a pending addition.
#include "FuzzSupport.h"
#include "PVAddLines.h"
#include "PVExternalLink.h"

namespace {

// Feeds one text to the link parser, the link escaper, the malformed-link message and the add-line
// classifier, and aborts when a result breaks its promise. The classifier gets its answers from
// callbacks that look only at the text, so the same input gets the same answers whatever the disk
// holds.
const wxString kHost = wxS("parcelvia.localhost");
const wxString kSite = wxS("https://www.parcelvia.localhost");

// A line feed (0x0a) or tab fails; codes from 0x80 up pass.
bool HasNoControlCharacter(const wxString& text) {
    for (const wxUniChar c : text) {
        if (c.GetValue() < 0x20 || c.GetValue() == 0x7f) {
            return false;
        }
    }
    return true;
}

// For path "/file/", kSite followed by "/file/abc" leaves "abc" in rest.
bool LinkPrefix(const wxString& text, const wxString& path, wxString& rest) {
    return text.StartsWith(kSite + path, &rest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString text = pvfuzz::Text(pvfuzz::Bytes(data, size));

    const PVExternalLink link = ParseExternalLink(text, kSite);
    // A link judged malformed may keep its control characters in text.
    if (link.kind != PVExternalLink::Kind::Malformed) {
        pvfuzz::Require(HasNoControlCharacter(link.text), "a taken link is one line");
    }
    pvfuzz::Require(HasNoControlCharacter(EscapedLinkText(text)), "an escaped link is one line");
    pvfuzz::Require(HasNoControlCharacter(MalformedLinkMessage(text)),
                    "a malformed link's message is one line");

    PVAddLineTests tests;
    tests.siteHost = kHost;
    tests.isFileLink = [](const wxString& line, wxString& rest) { return LinkPrefix(line, "/file/", rest); };
    tests.isFolderLink = [](const wxString& line, wxString& rest) {
        return LinkPrefix(line, "/folder/", rest);
    };
    // The ending decides: "a.txt" exists as a file, "a/" as a folder.
    tests.fileExists = [](const wxString& path) { return path.EndsWith(wxS(".txt")); };
    tests.folderExists = [](const wxString& path) { return path.EndsWith(wxS("/")); };
    const PVAddLine line = ClassifyAddLine(text, tests);
    if (line.kind == PVAddKind::DownloadFile || line.kind == PVAddKind::DownloadFolder) {
        pvfuzz::Require(line.id.length() == 6 || line.id.length() == 8, "a link's id has 6 or 8 characters");
        pvfuzz::Require(line.name.Find(wxS('/')) == wxNOT_FOUND, "a link's name is one local name");
    }
    return 0;
}
