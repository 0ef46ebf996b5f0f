/*
 * Asks for the recipients of some links and for an optional message, which can be picked from
 * earlier ones. On OK, wxWidgets calls Validate and then TransferDataFromWindow, which copies the
 * fields into m_recipients and m_message. The destructor puts the message at the front of the
 * stored list if the dialog ended with OK. The saved messages are loaded once, while the controls
 * are created, and serve both the drop-down and that final update.
 */
#include "PVSendLinksDialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "PVAddressBookDialog.h"
#include "PVAddressBookHost.h"
#include "PVSendLinksModel.h"

CPVSendLinksDialog::CPVSendLinksDialog(wxWindow* parent, int files, int folders, PVAddressBookHost& host)
    : wxDialog(parent, wxID_ANY, SendLinksTitle(files, folders), wxDefaultPosition, wxSize(600, 400),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_host(host),
      m_files(files),
      m_folders(folders) {
    // Keeps command events from travelling on to the parent window, whose handlers could otherwise
    // react to this dialog's controls.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    // Paired with the Remove call in the destructor; the two must stay balanced.
    m_host.Services().dialogs.Add();
    CreateControls();
    Centre(wxBOTH);
}

CPVSendLinksDialog::~CPVSendLinksDialog() {
    // The message field still exists here, as wxWidgets destroys the child windows later, in the
    // base class destructor.
    RememberMessage();
    m_host.Services().dialogs.Remove();
}

void CPVSendLinksDialog::CreateControls() {
    auto* top = new wxFlexGridSizer(1, 0, 0);
    top->AddGrowableCol(0);
    top->AddGrowableRow(0);
    auto* inner = new wxFlexGridSizer(1, 0, 0);
    inner->AddGrowableCol(0);
    // Rows count from 0: summary, recipients, saved messages, label, message. Row 4 is the message
    // field, so adding a row above it means changing this number.
    inner->AddGrowableRow(4);

    inner->Add(new wxStaticText(this, wxID_ANY, SendLinksSummary(m_files, m_folders)), 0, wxALL, 5);

    auto* recipientsRow = new wxFlexGridSizer(2, 0, 0);
    recipientsRow->AddGrowableCol(0);
    m_recipientsfield =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                       _("Recipient email addresses (comma separated): "));
    recipientsRow->Add(m_recipientsfield, 1, wxEXPAND | wxTOP | wxBOTTOM, 5);
    recipientsRow->Add(new wxButton(this, kSendLinksAddressBookId, _("Open Addressbook"), wxDefaultPosition,
                                    wxDefaultSize, wxBU_EXACTFIT, wxDefaultValidator, _("Open Addressbook")),
                       0, wxALIGN_RIGHT | wxALL, 5);
    inner->Add(recipientsRow, 1, wxEXPAND | wxALL, 5);

    m_savedchoice = new wxChoice(this, kSendLinksSavedMessagesId, wxDefaultPosition, wxDefaultSize, 0,
                                 nullptr, 0, wxDefaultValidator, "Choose a previous message for this email");
    // Without a store the list stays empty and the drop-down shows just its prompt.
    if (wxConfigBase* config = m_host.Services().settings.Store()) {
        m_savedmessages = LoadSavedMessages(*config);
    }
    FillSavedMessages();
    inner->Add(m_savedchoice, 1, wxEXPAND | wxALL, 5);

    inner->Add(new wxStaticText(this, wxID_ANY, _("Message (optional): ")), 0, wxALL, 5);
    m_messagefield = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(560, 200),
                                    wxTE_MULTILINE, wxDefaultValidator, _("Message (optional): "));
    inner->Add(m_messagefield, 1, wxEXPAND | wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    top->Add(inner, 1, wxEXPAND | wxALL, 5);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    SetSizer(top);
    top->SetSizeHints(this);
    top->Fit(this);
    Layout();
}

void CPVSendLinksDialog::FillSavedMessages() {
    // The prompt takes position 0, which moves saved message n to position n + 1.
    m_savedchoice->Append(_("- Select a previously used message -"));
    // Measures text in the font of the drop-down and adds twice the descent as a margin: a width
    // of 100 with a descent of 4 counts as 108.
    const PVTextWidth width = [this](const wxString& text) {
        int w = 0;
        int h = 0;
        int descent = 0;
        m_savedchoice->GetTextExtent(text, &w, &h, &descent);
        return w + 2 * descent;
    };
    for (const wxString& message : m_savedmessages) {
        m_savedchoice->Append(MessageChoiceText(message, width));
    }
    m_savedchoice->SetSelection(0);
}

void CPVSendLinksDialog::OnPreviousMessage(wxCommandEvent& event) {
    const int index = event.GetSelection();
    // Position 1 stands for element 0. The prompt and an empty selection are ignored, so they
    // leave the typed message alone. The text comes from m_savedmessages because the drop-down
    // entry may be a fitted form of it.
    if (index > 0 && static_cast<size_t>(index) <= m_savedmessages.size()) {
        m_messagefield->SetValue(m_savedmessages[static_cast<size_t>(index) - 1]);
    }
}

void CPVSendLinksDialog::OnOpenAddressBook(wxCommandEvent&) {
    const wxString preselected = RemoveBlanks(m_recipientsfield->GetValue());
    CPVAddressBookDialog dialog(this, preselected, true, m_host);
    dialog.ShowModal();
    // Replaces the whole field. The current recipients were handed to the address book as its
    // preselection.
    m_recipientsfield->SetValue(dialog.GetSelectedContacts());
}

bool CPVSendLinksDialog::Validate() {
    // An empty result means no problem was found; any other text is shown to the user, and
    // returning false keeps the dialog open.
    const wxString problem = CheckRecipients(m_recipientsfield->GetValue());
    if (!problem.empty()) {
        wxMessageBox(problem, _("Error sending mail"), wxOK | wxICON_ERROR, this);
        return false;
    }
    return true;
}

bool CPVSendLinksDialog::TransferDataFromWindow() {
    // Blanks are removed from the addresses, while the message is taken exactly as typed.
    m_recipients = RemoveBlanks(m_recipientsfield->GetValue());
    m_message = m_messagefield->GetValue();
    return true;
}

void CPVSendLinksDialog::RememberMessage() {
    // Cancel, Escape and the close box remember nothing.
    if (GetReturnCode() != wxID_OK || m_messagefield->IsEmpty()) {
        return;
    }
    wxConfigBase* config = m_host.Services().settings.Store();
    if (config == nullptr) {
        return;
    }
    // Stores the full text from the field, placed before the messages loaded at the start.
    StoreSavedMessages(*config, PutMessageFirst(m_savedmessages, m_messagefield->GetValue()));
}

// clang-format off
wxBEGIN_EVENT_TABLE(CPVSendLinksDialog, wxDialog)
    EVT_BUTTON(kSendLinksAddressBookId, CPVSendLinksDialog::OnOpenAddressBook)
    EVT_CHOICE(kSendLinksSavedMessagesId, CPVSendLinksDialog::OnPreviousMessage)
wxEND_EVENT_TABLE()
