#pragma once

// The rows of the account-information dialog, read from the login record.

#include <wx/string.h>

#include <vector>

#include "libparcelviaapi.h"

struct PVAccountInfoRow {
    wxString label;
    wxString value;
};

// Empty while not logged in (the dialog then says so).
std::vector<PVAccountInfoRow> AccountInfoRows(const libpvapi::AuthInfo& auth);
// The account's end as the locale's date and time; empty when the figure is
// not a date the calendar can show.
wxString AccountEndText(int64_t secondsSince1970);
