#pragma once

// Shows the figures of the account logged in with, as the last login or
// reply gave them. It only reads the login record.

#include <wx/dialog.h>

#include "libparcelviaapi.h"

class CPVAccountInfoDialog : public wxDialog {
public:
    explicit CPVAccountInfoDialog(const libpvapi::AuthInfo& auth, wxWindow* parent = nullptr);
    ~CPVAccountInfoDialog() override;

    void CreateControls(const libpvapi::AuthInfo& auth);
};
