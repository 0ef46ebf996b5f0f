#pragma once

// The address book's rules that need no window: the order of contacts, the
// comma-separated selection of a checkable list, and the e-mail check of the
// contact and send-links dialogs.

#include <wx/arrstr.h>
#include <wx/string.h>

#include <vector>

namespace libpvapi {
struct ContactInfo;
}

// Sort orders of the contact list: even orders descend, odd ones ascend.
enum PVContactSortOrder {
    kSortNameDescending = 0,
    kSortNameAscending = 1,
    kSortEmailDescending = 2,
    kSortEmailAscending = 3,
    kSortDescriptionDescending = 4,
    kSortDescriptionAscending = 5,
};

// Negative when `first` goes before `second`. Keys compare without regard to
// case; empty keys come last in both directions; a tie on the e-mail address
// or the description is broken by the name in the opposite direction.
int CompareContacts(const libpvapi::ContactInfo& first, const libpvapi::ContactInfo& second, int order);

// The order after a click on a column heading: that column ascending, or
// descending when it is already sorted ascending. -1 for an unknown column.
int NextSortOrder(int order, int column);

// The non-empty pieces of a comma-separated text, as they stand.
wxArrayString SplitAddressList(const wxString& text);

// One row of a checkable list: its address and whether its box is checked.
struct PVContactCheck {
    wxString email;
    bool checked = false;
};

// Brings the selected addresses up to date with the rows: a checked row whose
// address is not selected is appended, an unchecked row's address is removed
// (addresses compare without regard to case). Addresses of no row stay.
void UpdateSelectedAddresses(wxArrayString& selected, const std::vector<PVContactCheck>& rows);

// The addresses joined by ",".
wxString JoinAddresses(const wxArrayString& addresses);

// An address the contact dialog accepts: not empty, with an "@" and a "."
// somewhere, and no ",", blank or control character (a comma or blank would
// split it in the comma-joined requests and selection texts).
bool IsAcceptableEmail(const wxString& email);
