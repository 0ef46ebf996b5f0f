#pragma once

// The questions adding a transfer may put to the user, and the values one
// addition hands from the first upload's properties to the rest. Window-free:
// the transfer list answers the questions with its dialogs, tests with
// scripted answers.

#include <wx/string.h>

#include <cstdint>

struct PVAddRequest;

class PVAddPrompts {
public:
    virtual ~PVAddPrompts() = default;
    // The folder-add dialog for `subject` (a local path, a service id or a
    // name). True on OK, with the size it found and its sub-folder choice.
    virtual bool ConfirmFolder(const wxString& subject, bool download, bool shared, uint64_t& size,
                               bool& includeSubfolders) = 0;
    // Where downloads go when nothing else is said, with one trailing "/".
    virtual wxString DefaultDownloadFolder() = 0;
    // The folder chooser; true with `chosen` set when a folder was picked.
    virtual bool ChooseFolder(const wxString& message, const wxString& defaultFolder, wxString& chosen) = 0;
};

// What the properties dialog of one upload returned.
struct PVUploadProperties {
    wxString description;
    wxString password;
    wxString recipients;
    bool applyToAll = false;  // reuse these values for the rest of the addition
    bool oneEmail = false;    // one mail for the top folder instead of one per file
    bool dontShowAgain = false;
};

// The description, password and recipients one addition passes to its
// uploads.
struct PVAddGroup {
    wxString description;
    wxString password;
    wxString recipients;
    // Recipients that belong to the top folder alone: its transfer is made as
    // a shared folder and gets them once it exists.
    wxString topFolderRecipients;
    bool applyToAll = false;

    bool NeedsProperties(bool autoOpen) const { return autoOpen && !applyToAll; }
    // Takes one dialog's values. Each dialog decides its own top-folder
    // recipients, so an earlier line's choice never replaces a later line's
    // recipients.
    void Take(const PVUploadProperties& chosen);
};

// The folder with exactly one trailing "/" ("/" stays "/").
wxString WithOneTrailingSeparator(const wxString& folder);

// Whether adding the request first asks the folder-add dialog: a folder of a
// non-quiet addition that is ours or whose size is not known yet.
bool NeedsFolderAddDialog(const PVAddRequest& request);
// What the folder-add dialog is opened for: an upload's path, a download's
// id, or its name when the id is a web address.
wxString FolderAddSubject(const PVAddRequest& request);

// The folder chooser's text for a download whose folder is gone.
wxString MissingDestinationMessage(const wxString& id, const wxString& name, const wxString& destination);
