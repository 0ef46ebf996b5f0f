#pragma once

// Sends the toolkit's log messages to the debug log, one entry each.

#include <wx/log.h>

class CPVLogTarget : public wxLog {
protected:
    void DoLogText(const wxString& msg) override;
};
