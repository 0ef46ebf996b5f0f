#pragma once

// What OK of the properties dialog does, without a window: from the items,
// the values the dialog's controls hold, the selection summary and the
// dialog's mode, the requests to send to the service (or, for a new upload,
// the fields written into its carrier item) and the question to ask first
// when several items change.

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "PVSelectionSummary.h"

class PVFileBrowserItem;

// The limit controls of one file, as the dialog holds them.
struct PVLimitValues {
    bool enabled = false;  // "Enable download limits"
    int downloadlimit = 0;
    // 1 "Block download", 2 "Delete file", 3 "Move to folder"; the file's own
    // action while the user has not picked an entry (which may be 0).
    int action = 0;
    wxString destinationid;
    int64_t timelimit = 0;  // seconds; 0 none, -1 expired
};

// The values of the dialog's controls; a control that is not built is empty.
struct PVPropertiesValues {
    std::optional<wxString> name;
    std::optional<wxString> description;
    std::optional<wxString> password;
    std::optional<int> shared;  // three-state values of PVSelectionSummary
    std::optional<int> business;
    std::optional<PVLimitValues> limits;
    bool limitschanged = false;  // a limit control was used
    // upload mode
    wxString recipients;
    bool applytogroup = false;
    std::optional<bool> oneemail;
    bool dontshowagain = false;
};

struct PVPropertiesMode {
    bool upload = false;
    bool remote = true;
    bool multiple = false;
    bool foreignshare = false;
    bool closepending = false;
};

// One files.setInfo or folders.setInfo request.
struct PVSetInfoRequest {
    bool folder = false;
    wxString id;
    wxString name;
    wxString password;
    // files
    wxString description;
    int64_t timelimit = 0;
    int downloadlimit = 0;
    int limitaction = 0;
    wxString limitactionfolder;
    // folders
    bool shared = false;
    bool businessshared = false;

    bool operator==(const PVSetInfoRequest& other) const;
};

// The carrier fields of a new upload.
struct PVCarrierFields {
    wxString description;
    wxString password;
    wxString recipients;
    int tag = 0;  // 1: apply to the group; 2: one e-mail for the folder
    bool dontshowagain = false;
};

// The carrier's tag bits.
constexpr int kCarrierApplyToGroup = 1;
constexpr int kCarrierOneEmail = 2;

struct PVPropertiesPlan {
    bool anychange = false;
    bool descriptionchanged = false;
    bool passwordchanged = false;
    bool sharedchanged = false;
    // Empty when no question is asked; the requests go only after OK to it.
    wxString question;
    std::vector<PVSetInfoRequest> requests;
    std::optional<PVCarrierFields> carrier;
};

// `now` is the clock of the files' remaining time limits (seconds since 1970).
PVPropertiesPlan PlanPropertiesApply(const std::vector<const PVFileBrowserItem*>& items,
                                     const PVPropertiesValues& values, const PVSelectionSummary& summary,
                                     const PVPropertiesMode& mode, int64_t now);

// Writes the carrier fields into the upload's item.
void WriteCarrier(PVFileBrowserItem& carrier, const PVCarrierFields& fields);

// The text the edit fields of several items hold until the user edits them.
wxString MultipleItemsPlaceholder();

// Why a new name cannot be given to an item; empty when it can. Names
// already carried by the item are never checked (the service's names are
// kept whole, whatever they hold).
wxString CheckNewItemName(const wxString& name, const wxString& current);
