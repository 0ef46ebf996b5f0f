/*
 * Compares the values read from the dialog's controls with the items and turns the differences
 * into a plan; nothing is sent from here. PlanPropertiesApply works out the change flags first,
 * then either fills the carrier fields of an upload or builds requests item by item. A request
 * carries unchanged values too, taken from its own item, so a property the user left alone is sent
 * again as it was. The clock comes in as a parameter and no state is kept between calls.
 */
#include "PVFilePropertiesPlan.h"

#include <wx/intl.h>

#include "PVFileBrowserItem.h"

namespace {

constexpr int kMoveToFolder = 3;

// The new text of an edit field: the field's text when it differs from the
// reference (the placeholder of several items, else the first item's value).
struct FieldChange {
    bool changed = false;
    wxString value;
};

// A control that is not built counts as unchanged. An emptied field is a change: reference "abc"
// and field "" give changed with an empty value, which clears the property.
FieldChange ReadField(const std::optional<wxString>& field, const wxString& reference) {
    FieldChange change;
    if (field && *field != reference) {
        change.changed = true;
        change.value = *field;
    }
    return change;
}

struct BoxChange {
    bool changed = false;
    bool value = false;
};

// A check box of one item is compared with the item's flag, the three-state
// box of several items with the summary's state.
BoxChange ReadBox(const std::optional<int>& box, bool multiple, bool itemFlag, int summaryState) {
    BoxChange change;
    if (!box) {
        return change;
    }
    if (multiple) {
        // A box left in the summary's mixed state is no change, so each item keeps its own flag;
        // moving it to checked gives changed and true.
        change.changed = *box != summaryState;
    } else {
        change.changed = (*box == PVSelectionSummary::kChecked) != itemFlag;
    }
    change.value = *box == PVSelectionSummary::kChecked;
    return change;
}

// Reads the change flags of the plan, so they must be set before the call.
wxString Question(const PVPropertiesPlan& plan) {
    wxString text =
        _("The following properties are going to be changed for all the selected files/folders:\n\n");
    if (plan.descriptionchanged) {
        text += _("\t* Description\n");
    }
    if (plan.passwordchanged) {
        text += _("\t* Password\n");
    }
    if (plan.sharedchanged) {
        text += _("\t* Shared/Private status\n");
    }
    text += _("\nClick \"OK\" to continue, or \"Cancel\" to prevent the Trovel from making those changes.");
    return text;
}

// A file's limits: those of the controls when they are shown for it, else
// its own, sent again as a rename does so that a change of another property
// keeps them (the time limit as the seconds still left).
void SetFileLimits(PVSetInfoRequest& request, const PVFileBrowserItem& item,
                   const std::optional<PVLimitValues>& limits, int64_t now) {
    if (!limits) {
        request.timelimit = item.GetTimeLimitRemaining(now);
        request.downloadlimit = item.GetDownloadLimit();
        request.limitaction = item.GetLimitAction();
        request.limitactionfolder = item.GetLimitActionFolder();
        return;
    }
    if (!limits->enabled) {
        // The request keeps its defaults: zero limits, action 0 and an empty folder id.
        return;  // no limits at all
    }
    request.limitaction = limits->action;
    // With action 1 or 2 the folder id stays empty, even if the controls still hold a destination.
    if (limits->action == kMoveToFolder) {
        request.limitactionfolder = limits->destinationid;
    }
    request.downloadlimit = limits->downloadlimit;
    request.timelimit = limits->timelimit;
}

}  // namespace

// A field added to the struct must be added here too, or requests that differ in it compare equal.
bool PVSetInfoRequest::operator==(const PVSetInfoRequest& o) const {
    return folder == o.folder && id == o.id && name == o.name && password == o.password &&
           description == o.description && timelimit == o.timelimit && downloadlimit == o.downloadlimit &&
           limitaction == o.limitaction && limitactionfolder == o.limitactionfolder && shared == o.shared &&
           businessshared == o.businessshared;
}

// PlanPropertiesApply detects edits by comparing with this exact text, so the fields must be
// filled from this function.
wxString MultipleItemsPlaceholder() {
    return _("- Edit to change for all items -");
}

wxString CheckNewItemName(const wxString& name, const wxString& current) {
    // Tested before the comparison with the current name, so an empty name is refused even when it
    // is unchanged.
    if (name.empty()) {
        return _("You cannot enter an empty file name.");
    }
    if (name != current && !IsAcceptableItemName(name, "/")) {
        return _("The new name can not contain path separators and slashes.");
    }
    return wxString();
}

PVPropertiesPlan PlanPropertiesApply(const std::vector<const PVFileBrowserItem*>& items,
                                     const PVPropertiesValues& values, const PVSelectionSummary& summary,
                                     const PVPropertiesMode& mode, int64_t now) {
    PVPropertiesPlan plan;
    // Must come before items.front(), which needs at least one item.
    if (items.empty() || mode.closepending) {
        return plan;
    }
    const PVFileBrowserItem& first = *items.front();
    const wxString placeholder = MultipleItemsPlaceholder();

    const bool namechanged = values.name && *values.name != first.GetName();
    const FieldChange description =
        ReadField(values.description, mode.multiple ? placeholder : first.GetDescription());
    const FieldChange password =
        ReadField(values.password, mode.multiple ? placeholder : first.GetPassword());
    const BoxChange shared =
        ReadBox(values.shared, mode.multiple, first.IsShared(), summary.GetSharedState());
    const BoxChange business =
        ReadBox(values.business, mode.multiple, first.IsBusinessShared(), summary.GetBusinessState());

    plan.descriptionchanged = description.changed;
    plan.passwordchanged = password.changed;
    plan.sharedchanged = shared.changed;
    plan.anychange = namechanged || description.changed || password.changed || shared.changed ||
                     business.changed || values.limitschanged;
    // A download limit moved from 5 to 10 counts here even without limitschanged. The time limit
    // and the enable box are not compared, so they count only through that flag.
    if (values.limits) {
        plan.anychange = plan.anychange || values.limits->downloadlimit != first.GetDownloadLimit() ||
                         values.limits->action != first.GetLimitAction() ||
                         values.limits->destinationid != first.GetLimitActionFolder();
    }

    // Stands before the test of anychange, so the carrier is filled even when the user edited
    // nothing.
    if (mode.upload) {
        PVCarrierFields carrier;
        carrier.description = values.description ? *values.description : wxString();
        carrier.password = values.password ? *values.password : first.GetPassword();
        carrier.recipients = values.recipients;
        // Both options together give 1 | 2 = 3; a missing one e-mail box counts as off.
        carrier.tag = (values.applytogroup ? kCarrierApplyToGroup : 0) |
                      (values.oneemail.value_or(false) ? kCarrierOneEmail : 0);
        carrier.dontshowagain = values.dontshowagain;
        plan.carrier = carrier;
        return plan;
    }
    // A local item has no id at the service: nothing to send for it.
    if (!plan.anychange || mode.foreignshare || !mode.remote) {
        // The change flags stay set in the returned plan, but it has no requests and no question.
        return plan;
    }
    if (mode.multiple) {
        plan.question = Question(plan);
    }
    for (const PVFileBrowserItem* item : items) {
        PVSetInfoRequest request;
        request.folder = item->IsFolder();
        // With several items each one keeps its own name.
        request.name = mode.multiple || !values.name ? item->GetName() : *values.name;
        request.password = password.changed ? password.value : item->GetPassword();
        if (request.folder) {
            // Without a shared box folders get no request, even when the password changed.
            if (!values.shared) {
                continue;
            }
            request.id = item->GetFolderID();
            request.shared = shared.changed ? shared.value : item->IsShared();
            request.businessshared = business.changed ? business.value : item->IsBusinessShared();
        } else {
            request.id = item->GetFileID();
            request.description = description.changed ? description.value : item->GetDescription();
            SetFileLimits(request, *item, values.limits, now);
        }
        plan.requests.push_back(request);
    }
    return plan;
}

// Recipients travel in the public URL and the "don't show again" choice in the shared flag, so
// whoever reads the carrier back must use the same mapping.
void WriteCarrier(PVFileBrowserItem& carrier, const PVCarrierFields& fields) {
    carrier.SetDescription(fields.description);
    carrier.SetPassword(fields.password);
    carrier.SetPublicURL(fields.recipients);
    carrier.SetTag(fields.tag);
    carrier.SetShared(fields.dontshowagain);
}
