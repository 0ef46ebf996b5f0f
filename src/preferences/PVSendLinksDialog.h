#pragma once

// "Send links": who gets the links of the chosen remote files and folders,
// with an optional message. Messages sent are remembered per user (the ten
// newest) and offered again.

#include <wx/arrstr.h>
#include <wx/dialog.h>

class PVAddressBookHost;
class wxChoice;
class wxTextCtrl;

constexpr int kSendLinksAddressBookId = 14691;
constexpr int kSendLinksSavedMessagesId = 14703;

class CPVSendLinksDialog : public wxDialog {
public:
    CPVSendLinksDialog(wxWindow* parent, int files, int folders, PVAddressBookHost& host);
    ~CPVSendLinksDialog() override;

    bool Validate() override;
    bool TransferDataFromWindow() override;

    const wxString& GetRecipients() const { return m_recipients; }
    const wxString& GetMessage() const { return m_message; }

private:
    void CreateControls();
    void FillSavedMessages();
    void OnOpenAddressBook(wxCommandEvent& event);
    void OnPreviousMessage(wxCommandEvent& event);
    void RememberMessage();

    PVAddressBookHost& m_host;
    wxTextCtrl* m_recipientsfield = nullptr;
    wxTextCtrl* m_messagefield = nullptr;
    wxChoice* m_savedchoice = nullptr;
    wxString m_recipients;
    wxString m_message;
    int m_files = 0;
    int m_folders = 0;
    wxArrayString m_savedmessages;

    wxDECLARE_EVENT_TABLE();
};
