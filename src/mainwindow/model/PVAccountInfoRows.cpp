#include "PVAccountInfoRows.h"

#include <wx/intl.h>

#include <ctime>

#include "PVMiscFunctions.h"

wxString AccountEndText(int64_t secondsSince1970) {
    // -1 is the C library's "no time"; formatting it would be an error.
    if (secondsSince1970 < 0) {
        return wxString();
    }
    // The C library formats every year its time_t holds; the toolkit's own
    // formatting cuts the year of dates after 2037 ("01/01/0" for 2100).
    const time_t end = static_cast<time_t>(secondsSince1970);
    struct tm local {};
    if (localtime_r(&end, &local) == nullptr) {
        return wxString();
    }
    char text[128];
    const size_t length = std::strftime(text, sizeof text, "%x %X", &local);
    return length > 0 ? wxString(text, wxConvLibc, length) : wxString();
}

std::vector<PVAccountInfoRow> AccountInfoRows(const libpvapi::AuthInfo& auth) {
    std::vector<PVAccountInfoRow> rows;
    if (auth.session_key.empty()) {
        return rows;
    }
    const libpvapi::SessionInfo& figures = auth.session_info;
    rows.push_back({_("Email: "), Utf8ToString(auth.email.c_str())});
    rows.push_back({_("Account Type: "), Utf8ToString(auth.membership_type.c_str())});
    if (auth.membership_ends != 0) {
        rows.push_back({_("Account valid until: "), AccountEndText(auth.membership_ends)});
    }
    rows.push_back({_("Bandwidth left: "), FormatBandwidth(figures.bandwidth_left)});
    rows.push_back({_("Diskspace used: "), FormatBandwidth(figures.diskspace_used)});
    rows.push_back({_("Diskspace left: "), FormatBandwidth(figures.diskspace_left)});
    if (figures.points != -1) {
        rows.push_back({_("Max points: "), wxString::Format("%i", static_cast<int>(figures.points))});
    }
    return rows;
}
