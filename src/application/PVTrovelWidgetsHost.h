#pragma once

// The running program as the shared controls' host: the application object's
// open-dialog count, activity log and debug log. The application object
// installs it while it exists.

#include "PVWidgetsHost.h"

class CPVTrovel;

class PVTrovelWidgetsHost : public PVWidgetsHost {
public:
    explicit PVTrovelWidgetsHost(CPVTrovel& app) : m_app(app) {}

    void AddOpenDialog() override;
    void RemoveOpenDialog() override;
    void ShowMessage(const wxString& text, bool popup) override;
    PVDebugLog& GetDebugLog() override;

private:
    CPVTrovel& m_app;
};
