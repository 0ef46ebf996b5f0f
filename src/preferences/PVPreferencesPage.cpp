/*
 * Gives the pages a one-column sizer and the helpers they share: message boxes for check results,
 * check boxes parented to the dialog, and a log line for saving.
 */
#include "PVPreferencesPage.h"

#include <wx/msgdlg.h>

#include "PVCheckBox.h"
#include "PVDebugLog.h"
#include "PVPreferencesHost.h"

CPVPreferencesPage::CPVPreferencesPage(wxWindow* parent, PVPreferencesHost& host)
    : wxFlexGridSizer(0, 1, 0, 0), m_parent(parent), m_host(host) {
    AddGrowableCol(0);
}

CPVPreferencesPage::~CPVPreferencesPage() = default;

// A page without an icon yields a shared empty bitmap, so the reference is valid either way.
const wxBitmap& CPVPreferencesPage::GetBitmap() const {
    static const wxBitmap none;
    return m_icon ? *m_icon : none;
}

bool CPVPreferencesPage::ShowCheckResult(const PVCheckResult& result) const {
    if (result.kind == PVCheckResult::Kind::Fine) {
        return true;
    }
    const long icon = result.kind == PVCheckResult::Kind::Warning ? wxICON_WARNING : wxICON_ERROR;
    wxMessageBox(result.message, result.caption, wxOK | icon, m_parent);
    return result.Allows();
}

// The new box is not in the sizer yet; the caller adds it.
wxCheckBox* CPVPreferencesPage::MakeCheckBox(wxWindowID id, const wxString& label, bool checked) const {
    auto* box = new CPVCheckBox(m_parent, id, label, wxDefaultPosition, wxDefaultSize, wxCHK_2STATE);
    box->SetName(label);
    box->SetValue(checked);
    return box;
}

void CPVPreferencesPage::LogSaving() const {
    // The UTF-8 buffer is a temporary that lasts until this statement ends, long enough for
    // Printf.
    m_host.Services().logs.Debug().Printf("Preferences: saving settings for page %s\n",
                                          static_cast<const char*>(GetName().utf8_str()));
}
