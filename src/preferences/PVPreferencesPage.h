#pragma once

// The base of the preference pages. A page is no window: it is an event
// handler for its controls and the sizer that holds them. Its controls are
// children of the dialog; the dialog swaps the page's sizer in and out.

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/sizer.h>

#include <memory>

#include "PVSettingsForms.h"

class PVPreferencesHost;
class wxCheckBox;

class CPVPreferencesPage : public wxEvtHandler, public wxFlexGridSizer {
public:
    CPVPreferencesPage(wxWindow* parent, PVPreferencesHost& host);
    ~CPVPreferencesPage() override;

    // Creates the controls as children of the parent window, filled from the
    // configuration, and adds them to this sizer.
    virtual void CreateControls() = 0;
    // Writes the settings and applies what takes effect at once.
    virtual void SaveConfig() = 0;
    virtual wxString GetName() const = 0;
    // True when the page may be saved; may show a message box.
    virtual bool Validate() = 0;
    // Binds the controls' events on `window` to this page.
    virtual void ConnectEvents(wxWindow* window) = 0;

    const wxBitmap& GetBitmap() const;

protected:
    // Shows a warning or refusal as a message box on the dialog; true when
    // the page may be saved.
    bool ShowCheckResult(const PVCheckResult& result) const;
    // A two-state check box named by its label.
    wxCheckBox* MakeCheckBox(wxWindowID id, const wxString& label, bool checked) const;
    void LogSaving() const;

    wxWindow* m_parent;
    PVPreferencesHost& m_host;
    std::unique_ptr<wxBitmap> m_icon;
};

using PVPreferencesPageFactory = std::unique_ptr<CPVPreferencesPage> (*)(wxWindow* parent,
                                                                         PVPreferencesHost& host);
