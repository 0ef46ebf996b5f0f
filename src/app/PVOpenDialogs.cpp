/*
 * Takes one dialog off the count; at zero, tries a close still pending.
 */
#include "PVOpenDialogs.h"

#include <wx/debug.h>

void PVOpenDialogs::Remove() {
    wxASSERT(m_count != 0);
    if (m_count == 0) {
        return;
    }
    --m_count;
    if (m_count == 0 && m_closepending && m_close && m_close()) {
        m_closepending = false;
    }
}
