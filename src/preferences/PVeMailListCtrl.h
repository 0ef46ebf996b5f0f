#pragma once

// The list of the account's address book, kept in step with the service by
// synchronous requests on the main client object. A plain list manages the
// contacts; a checkable one also lets the user tick recipients and hands them
// back as one comma-separated text.

#include <wx/arrstr.h>
#include <wx/listctrl.h>

#include <memory>
#include <string>

class PVAddressBookHost;
class wxImageList;

namespace libpvapi {
class AddressBookInfo;
class ResultInfo;
struct ContactInfo;
}  // namespace libpvapi

class CPVeMailListCtrl : public wxListCtrl {
public:
    CPVeMailListCtrl(wxWindow* parent, bool checkable, const wxString& preselected, PVAddressBookHost& host);
    ~CPVeMailListCtrl() override;

    // Clears the list and loads the address book from the service; with
    // `disable` the list is disabled while the request runs.
    void Populate(bool disable);
    void AppendContact();
    // `row` -1 edits the first selected row.
    void EditContact(long row);
    void DeleteContacts();
    wxString GetSelectedContactsInfo();
    bool HasSelection() const;
    void ClearAllItems();
    void SortContacts();
    void LoadColumnWidths();
    void SaveColumnWidths();

    bool IsCheckable() const { return m_editable; }
    int GetSortOrder() const { return m_sortorder; }
    bool HasAddressBookData() const { return m_addressbookinfo != nullptr; }
    // The contact a row shows, null when it has none.
    libpvapi::ContactInfo* GetRowContact(long row) const;
    // 1 for a checked row, 0 for an unchecked one, -1 without check images.
    int GetRowCheck(long row) const;
    // Flips a row's check image as a click on it does.
    void ToggleCheck(long row);

    // The two check images (unchecked, checked), drawn at run time.
    static wxBitmap MakeCheckImage(bool checked);

private:
    void OnItemActivated(wxListEvent& event);
    void OnItemSelected(wxListEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnChar(wxKeyEvent& event);

    // Whether the user may act on the list now; `forKeys` asks the key
    // handler's question (main frame not being destroyed instead of not loading).
    bool IsUsable(bool forKeys) const;
    void BuildCheckImages();
    void AddContactRow(libpvapi::ContactInfo* contact);
    void ShowRow(long row, const libpvapi::ContactInfo& contact);
    // Records a failed request as its kind deserves: no reply sets the
    // service-error exit code, a failure of the client library is an
    // assertion, a refusal by the service is neither.
    void RecordFailure(const libpvapi::ResultInfo& result);
    void ShowError(const wxString& text);
    void LogFailure(const char* what, const libpvapi::ResultInfo& result);
    bool ReLogin(libpvapi::ResultInfo& result);

    struct ContactFields {
        std::string email;
        std::string name;
        std::string description;
    };
    // The fields as the user leaves them in the contact dialog, in the
    // request's 8-bit form; false when the user cancels, or when a field has
    // no such form (then `conversionError` is shown).
    bool AskContactFields(const wxString& email, const wxString& name, const wxString& description,
                          const wxString& conversionError, ContactFields& fields);

    // Runs a request argument through the 8-bit conversion; false (with the
    // reason logged) when the text has no 8-bit form.
    bool ToRequestText(const wxString& text, std::string& out);

    PVAddressBookHost& m_host;
    bool m_populating = false;
    int m_sortorder = 1;
    bool m_editable = false;
    std::unique_ptr<libpvapi::AddressBookInfo> m_addressbookinfo;
    wxArrayString m_selectedemails;
    std::unique_ptr<wxImageList> m_images;

    wxDECLARE_EVENT_TABLE();
};
