/*
 * Works out values and answers for adding a transfer and keeps no state of its own: Take folds a
 * dialog's values into the addition's group, and the other functions compute from their arguments
 * alone.
 */
#include "PVAddSteps.h"

#include <wx/intl.h>

#include "PVMiscFunctions.h"
#include "PVTransferQueue.h"

void PVAddGroup::Take(const PVUploadProperties& chosen) {
    description = chosen.description;
    password = chosen.password;
    applyToAll = chosen.applyToAll;
    // One field receives the recipients and the other is emptied, so the two never both hold
    // addresses after a dialog.
    if (chosen.oneEmail) {
        recipients.clear();
        topFolderRecipients = chosen.recipients;
    } else {
        recipients = chosen.recipients;
        topFolderRecipients.clear();
    }
}

wxString WithOneTrailingSeparator(const wxString& folder) {
    // "a//" and "a" both give "a/"; an empty folder gives "/".
    wxString trimmed = folder;
    while (trimmed.EndsWith("/")) {
        trimmed.RemoveLast();
    }
    return trimmed + "/";
}

bool NeedsFolderAddDialog(const PVAddRequest& request) {
    return !request.isFile && !request.quiet && (!request.shared || request.size == 0);
}

wxString FolderAddSubject(const PVAddRequest& request) {
    if (request.upload) {
        return request.name;
    }
    return IsWebAddress(request.id) ? request.name : request.id;
}

wxString MissingDestinationMessage(const wxString& id, const wxString& name, const wxString& destination) {
    return _("Error adding a download with id ") + "\"" + id + "\"" + _(" name ") + "\"" + name + "\":\n" +
           _("Destination folder ") + "\"" + destination + "\"" +
           _(" doesn't exist.  Please select a new folder or click Cancel to remove this file from the "
             "queue.");
}
