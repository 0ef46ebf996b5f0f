#pragma once

// The directory scan's progress shown in a toolkit progress dialog.

#include "PVDirScanProgress.h"

class wxProgressDialog;

class PVProgressDialogPulse : public PVDirScanProgress {
public:
    explicit PVProgressDialogPulse(wxProgressDialog& dialog) : m_dialog(dialog) {}
    bool Pulse(const wxString& text) override;

private:
    wxProgressDialog& m_dialog;
};
