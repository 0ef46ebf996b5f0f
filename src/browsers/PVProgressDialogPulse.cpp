/*
 * Hands scan progress to wxProgressDialog and returns its answer, false after a cancel.
 */
#include "PVProgressDialogPulse.h"

#include <wx/progdlg.h>

bool PVProgressDialogPulse::Pulse(const wxString& text) {
    return m_dialog.Pulse(text);
}
