/*
 * Forwards the shared controls' calls unchanged to the application object, and keeps no state of
 * its own besides the reference.
 */
#include "PVTrovelWidgetsHost.h"

#include "PVTrovel.h"

void PVTrovelWidgetsHost::AddOpenDialog() {
    m_app.AddOpenDialog();
}

void PVTrovelWidgetsHost::RemoveOpenDialog() {
    m_app.RemoveOpenDialog();
}

void PVTrovelWidgetsHost::ShowMessage(const wxString& text, bool popup) {
    m_app.ShowMessage(text, popup);
}

PVDebugLog& PVTrovelWidgetsHost::GetDebugLog() {
    return m_app.GetDebugLog();
}
