/*
 * Passes a toolkit message on in the C library's encoding; one that cannot be converted becomes an
 * empty line.
 */
#include "PVLogTarget.h"

#include "PVTrovel.h"

void CPVLogTarget::DoLogText(const wxString& msg) {
    const wxScopedCharBuffer text = msg.mb_str(wxConvLibc);
    wxGetApp().DebugPrintf("%s\n", text.data() != nullptr ? text.data() : "");
}
