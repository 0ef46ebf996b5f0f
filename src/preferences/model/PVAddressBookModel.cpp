/*
 * Orders contacts, keeps a selection of addresses in step with checked rows and tests single
 * addresses, without a window or any stored state. A selection travels as comma-joined text:
 * SplitAddressList turns it into an array, UpdateSelectedAddresses edits such an array in place,
 * and JoinAddresses makes text of it again. The round trip relies on addresses holding no comma,
 * which IsAcceptableEmail refuses. The order numbers that NextSortOrder returns suit
 * CompareContacts, whose arithmetic depends on their values.
 */
#include "PVAddressBookModel.h"

#include <wx/tokenzr.h>
#include <wx/wxcrt.h>

#include <algorithm>

#include "PVMiscFunctions.h"
#include "libparcelviaapi.h"

namespace {

// Returns a reference into the contact, so nothing is copied here and the contact must outlive its
// use. Orders outside the e-mail and description pairs sort by name.
const std::string& SortKey(const libpvapi::ContactInfo& contact, int order) {
    switch (order) {
        case kSortEmailDescending:
        case kSortEmailAscending:
            return contact.email;
        case kSortDescriptionDescending:
        case kSortDescriptionAscending:
            return contact.description;
        default:
            return contact.name;
    }
}

int FindAddress(const wxArrayString& addresses, const wxString& email) {
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (addresses[i].CmpNoCase(email) == 0) {
            return static_cast<int>(i);
        }
    }
    return wxNOT_FOUND;
}

}  // namespace

int CompareContacts(const libpvapi::ContactInfo& first, const libpvapi::ContactInfo& second, int order) {
    const std::string& a = SortKey(first, order);
    const std::string& b = SortKey(second, order);
    int sign = (order % 2 == 0) ? -1 : 1;
    int result = 0;
    if (a.empty() && b.empty()) {
        result = 0;
    } else if (a.empty()) {
        // Empty keys go last whatever the direction.
        sign = 1;
        result = 1;
    } else if (b.empty()) {
        sign = 1;
        result = -1;
    } else {
        result = Utf8ToString(a.c_str()).CmpNoCase(Utf8ToString(b.c_str()));
        result = (result > 0) - (result < 0);
    }
    // The recursion passes order 0, which this condition excludes, so it goes one level deep. For
    // order 3 the sign is 1 and tied contacts run from Z to A by name; for order 2 the sign of -1
    // turns that into A to Z.
    if (result == 0 && order >= kSortEmailDescending && order <= kSortDescriptionAscending) {
        result = CompareContacts(first, second, kSortNameDescending);
    }
    return sign * result;
}

int NextSortOrder(int order, int column) {
    switch (column) {
        case 0:
            return order == kSortNameAscending ? kSortNameDescending : kSortNameAscending;
        case 1:
            return order == kSortEmailAscending ? kSortEmailDescending : kSortEmailAscending;
        case 2:
            return order == kSortDescriptionAscending ? kSortDescriptionDescending
                                                      : kSortDescriptionAscending;
        default:
            return -1;
    }
}

wxArrayString SplitAddressList(const wxString& text) {
    wxArrayString pieces;
    // The '\0' turns off wxSplit's escape character, so a backslash before a comma does not join
    // two pieces.
    for (const wxString& piece : wxSplit(text, ',', '\0')) {
        if (!piece.empty()) {
            pieces.Add(piece);
        }
    }
    return pieces;
}

void UpdateSelectedAddresses(wxArrayString& selected, const std::vector<PVContactCheck>& rows) {
    for (const PVContactCheck& row : rows) {
        // Looking up each row in the already changed array keeps a second checked row with the
        // same address from adding it twice.
        const int index = FindAddress(selected, row.email);
        if (index == wxNOT_FOUND && row.checked) {
            selected.Add(row.email);
        } else if (index != wxNOT_FOUND && !row.checked) {
            selected.RemoveAt(static_cast<size_t>(index));
        }
    }
}

wxString JoinAddresses(const wxArrayString& addresses) {
    wxString text;
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (i > 0) {
            text += ",";
        }
        text += addresses[i];
    }
    return text;
}

bool IsAcceptableEmail(const wxString& email) {
    if (email.empty() || email.Find('@') == wxNOT_FOUND || email.Find('.') == wxNOT_FOUND) {
        return false;
    }
    // Only the presence of "@" and "." is tested above, so "a.b@c" passes. The code ranges add
    // control characters that wxIsspace leaves out, such as DEL (0x7f).
    return std::none_of(email.begin(), email.end(), [](wxUniChar c) {
        const wxUint32 code = c.GetValue();
        return c == ',' || wxIsspace(c) || code < 0x20 || (code >= 0x7f && code < 0xa0);
    });
}
