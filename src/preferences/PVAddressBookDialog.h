#pragma once

// "Addressbook": the address-book list with its Refresh, Add, Edit and Remove
// buttons. In manage mode the list is plain; in select mode it is checkable
// and the caller takes the checked addresses after the dialog closes,
// whichever button closed it.

#include <wx/dialog.h>
#include <wx/listctrl.h>

class wxButton;
class CPVeMailListCtrl;
class PVAddressBookHost;

// Button ids of the dialog.
constexpr int kAddressBookRefreshId = 14695;
constexpr int kAddressBookAddId = 14696;
constexpr int kAddressBookEditId = 14697;
constexpr int kAddressBookRemoveId = 14698;

class CPVAddressBookDialog : public wxDialog {
public:
    CPVAddressBookDialog(wxWindow* parent, const wxString& preselected, bool selectmode,
                         PVAddressBookHost& host);
    ~CPVAddressBookDialog() override;

    bool Validate() override { return true; }
    bool TransferDataFromWindow() override { return true; }

    void Populate(bool disable);
    wxString GetSelectedContacts();
    CPVeMailListCtrl* GetListCtrl() const { return m_list; }

private:
    void CreateControls();
    void OnRefresh(wxCommandEvent& event);
    void OnAddContact(wxCommandEvent& event);
    void OnEditContact(wxCommandEvent& event);
    void OnRemoveContact(wxCommandEvent& event);
    void OnSelectionChanged(wxListEvent& event);
    void EnableRowButtons(bool enable);

    PVAddressBookHost& m_host;
    wxString m_preselected;
    bool m_selectmode = false;
    wxButton* m_removebutton = nullptr;
    wxButton* m_editbutton = nullptr;
    CPVeMailListCtrl* m_list = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// The main frame's address-book command: the address book in manage mode,
// shown modally over `parent`. Does nothing (but log) while the program is not
// running or not logged in.
void OpenAddressBook(wxWindow* parent, PVAddressBookHost& host);
