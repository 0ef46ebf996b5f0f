#pragma once

// "Contact Properties": the e-mail address, name and description of one
// address-book contact. An existing contact's address cannot be changed, since
// the service knows a contact by its address.

#include <wx/dialog.h>

class wxTextCtrl;
class CPVSizedTextCtrl;
class PVAddressBookHost;

class CPVContactDialog : public wxDialog {
public:
    CPVContactDialog(wxWindow* parent, const wxString& email, const wxString& name,
                     const wxString& description, PVAddressBookHost& host);
    ~CPVContactDialog() override;

    bool Validate() override;
    bool TransferDataFromWindow() override;

    const wxString& GetEmail() const { return m_email; }
    // Not GetName: that is the window's own name, which screen readers use.
    const wxString& GetContactName() const { return m_name; }
    const wxString& GetDescription() const { return m_description; }

private:
    void CreateControls(const wxString& email, const wxString& name, const wxString& description);

    PVAddressBookHost& m_host;
    wxString m_email;
    wxString m_name;
    wxString m_description;
    wxTextCtrl* m_emailfield = nullptr;
    CPVSizedTextCtrl* m_namefield = nullptr;
    wxTextCtrl* m_descriptionfield = nullptr;
};
