/*
 * Shows the account's address book in a three-column report list and sends the user's additions,
 * edits and deletions to the service. Populate fetches the contacts into m_addressbookinfo, which
 * owns them, while a row carries a plain pointer to its contact as item data, so the rows have to
 * go before that object does. Additions and edits pass through the contact dialog, the 8-bit
 * conversion and a blocking request, and the rows change only after the service reports result 0.
 * In checkable mode m_selectedemails ticks the matching rows on loading and takes the ticks back
 * when the selection is read.
 */
#include "PVeMailListCtrl.h"

#include <wx/busyinfo.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/imaglist.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "PVAddressBookHost.h"
#include "PVAddressBookModel.h"
#include "PVContactDialog.h"
#include "PVDebugLog.h"
#include "PVMiscFunctions.h"
#include "libparcelviaapi.h"
#include "pvbuildconfig.h"

namespace {
// Has to match the number of InsertColumn calls in the constructor: the loops over widths and the
// settings keys Column0 to Column2 run up to it.
constexpr int kColumnCount = 3;
constexpr int kDefaultWidths[kColumnCount] = {175, 160, 220};
constexpr int kCheckImageSize = 16;
constexpr int kUnchecked = 0;
constexpr int kChecked = 1;
constexpr int kSessionInvalid = 6;
constexpr int kSessionExpired = 7;
constexpr int kNoReply = 403;
constexpr int kContactExists = 28;
constexpr int kInvalidEmail = 24;

// Lets the toolkit draw once while every window is disabled.
void SafeYield() {
    // The null window means that no window stays enabled during the yield. The true argument makes
    // a yield inside another yield return quietly instead of raising an assertion.
    wxSafeYield(nullptr, true);
}

// Asks the service synchronously with the list disabled under a busy notice,
// letting pending events run before and after the call. The list stays
// disabled: the caller enables it once it has applied the answer.
template <class Call>
libpvapi::ResultInfo CallWhileBusy(wxWindow* list, const wxString& notice, Call call) {
    list->Disable();
    // The notice lives as long as this local, so it is gone by the time the caller shows a message
    // box about the result.
    wxBusyInfo busy(notice, list);
    SafeYield();
    libpvapi::ResultInfo result = call();
    SafeYield();
    return result;
}

// The client library's own failures (as opposed to the service's answers).
bool IsLibraryFailure(int code) {
    return code >= 400 && code <= 409;
}

// Sort callback: the item data of both rows arrives as integers and is turned back into contact
// pointers. A row without a contact goes last: with only the first null the result is 1 - 0 = 1,
// and with both null it is 0.
int wxCALLBACK CompareRows(wxIntPtr first, wxIntPtr second, wxIntPtr order) {
    const auto* a = reinterpret_cast<const libpvapi::ContactInfo*>(first);
    const auto* b = reinterpret_cast<const libpvapi::ContactInfo*>(second);
    if (a == nullptr || b == nullptr) {
        return (a == nullptr) - (b == nullptr);
    }
    return CompareContacts(*a, *b, static_cast<int>(order));
}

// Ignores points outside the image, so a thick line may run over the border. The pixel is also
// made opaque, because MakeCheckImage starts from a fully transparent picture and colour alone
// would not show.
void PutPixel(wxImage& image, int x, int y, const wxColour& colour) {
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) {
        return;
    }
    image.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
    image.SetAlpha(x, y, wxALPHA_OPAQUE);
}

// A line two pixels thick from (x0, y0) to (x1, y1).
void ThickLine(wxImage& image, int x0, int y0, int x1, int y1, const wxColour& colour) {
    // The longer axis sets the number of steps, which leaves no gaps. From (7, 10) to (12, 3) that
    // is max(5, 7) = 7 steps, and step 2 lands on x = 7 + 10 / 7 = 8, y = 8. The max(steps, 1) in
    // the divisions covers a line whose ends coincide: steps is 0, yet the loop still runs once.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
        const int x = x0 + (x1 - x0) * i / std::max(steps, 1);
        const int y = y0 + (y1 - y0) * i / std::max(steps, 1);
        PutPixel(image, x, y, colour);
        PutPixel(image, x, y + 1, colour);
        PutPixel(image, x + 1, y, colour);
    }
}

}  // namespace

CPVeMailListCtrl::CPVeMailListCtrl(wxWindow* parent, bool checkable, const wxString& preselected,
                                   PVAddressBookHost& host)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT, wxDefaultValidator,
                 "listCtrl"),
      m_host(host),
      m_editable(checkable) {
    // The preselected addresses must be in place before Populate runs, since AddContactRow
    // compares them with each contact to choose its check image.
    if (m_editable) {
        BuildCheckImages();
        m_selectedemails = SplitAddressList(preselected);
    }
    // The headings are the service's field names and are not translated.
    InsertColumn(0, "Name", wxLIST_FORMAT_LEFT);
    InsertColumn(1, "eMail Address", wxLIST_FORMAT_LEFT);
    InsertColumn(2, "Description", wxLIST_FORMAT_LEFT);
    LoadColumnWidths();
    // With the default widths this gives 25 + 175 + 160 + 220 = 580 pixels. The result is capped
    // at three quarters of the first display's client area, so wide stored columns cannot make the
    // control wider than that: 1440 on a 1920-pixel screen.
    int width = 25;
    for (int column = 0; column < kColumnCount; ++column) {
        width += GetColumnWidth(column);
    }
    width = std::min(width, wxDisplay(0u).GetClientArea().GetWidth() * 75 / 100);
    SetSize(width, 300);
    SetMinSize(wxSize(width, 300));
}

// The widths are read from the live columns, and the rows are removed while the contacts they
// point to still exist.
CPVeMailListCtrl::~CPVeMailListCtrl() {
    SaveColumnWidths();
    ClearAllItems();
}

wxBitmap CPVeMailListCtrl::MakeCheckImage(bool checked) {
    wxImage image(kCheckImageSize, kCheckImageSize);
    // An alpha channel has to exist before SetAlpha may be called. It starts out opaque, hence the
    // loop that clears it.
    image.InitAlpha();
    for (int y = 0; y < kCheckImageSize; ++y) {
        for (int x = 0; x < kCheckImageSize; ++x) {
            image.SetAlpha(x, y, wxALPHA_TRANSPARENT);
        }
    }
    const wxColour frame(128, 128, 128);
    const wxColour inside(255, 255, 255);
    for (int y = 2; y <= 13; ++y) {
        for (int x = 2; x <= 13; ++x) {
            const bool edge = x == 2 || x == 13 || y == 2 || y == 13;
            PutPixel(image, x, y, edge ? frame : inside);
        }
    }
    if (checked) {
        const wxColour green(0, 150, 0);
        ThickLine(image, 4, 7, 7, 10, green);
        ThickLine(image, 7, 10, 12, 3, green);
    }
    return wxBitmap(image);
}

void CPVeMailListCtrl::BuildCheckImages() {
    const wxBitmap checked = MakeCheckImage(true);
    wxBitmap unchecked = MakeCheckImage(false);
    // An image list holds pictures of a single size, so the unchecked image is scaled to the
    // checked one should the two ever differ.
    if (unchecked.GetSize() != checked.GetSize()) {
        unchecked = wxBitmap(unchecked.ConvertToImage().Rescale(checked.GetWidth(), checked.GetHeight(),
                                                                wxIMAGE_QUALITY_HIGH));
    }
    m_images = std::make_unique<wxImageList>(checked.GetWidth(), checked.GetHeight(), true, 2);
    // The order of the two Add calls fixes the image indexes: unchecked becomes 0 and checked 1,
    // the values of kUnchecked and kChecked that GetRowCheck and ToggleCheck work with.
    m_images->Add(unchecked);
    m_images->Add(checked);
    // SetImageList leaves ownership with the caller, unlike AssignImageList, which is why m_images
    // keeps the list as a member.
    SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
}

void CPVeMailListCtrl::LoadColumnWidths() {
    wxConfigBase* config = m_host.Services().settings.Store();
    if (config == nullptr) {
        return;
    }
    // The settings object is shared and SetPath changes its current group, so the old path is put
    // back at the end. Otherwise later reads with relative keys would look in the wrong group.
    const wxString oldPath = config->GetPath();
    config->SetPath("EmailCtrlHeaders");
    for (int column = 0; column < kColumnCount; ++column) {
        // -2 stands for a missing entry and selects the default width. A stored 0 is skipped and
        // leaves the column as it is, so a column saved at zero width does not come back
        // invisible.
        long width = config->ReadLong(wxString::Format("Column%i", column), -2);
        if (width == 0) {
            continue;
        }
        if (width == -2) {
            width = kDefaultWidths[column];
        }
        SetColumnWidth(column, static_cast<int>(width));
    }
    config->SetPath(oldPath);
}

void CPVeMailListCtrl::SaveColumnWidths() {
    wxConfigBase* config = m_host.Services().settings.Store();
    if (config == nullptr) {
        return;
    }
    const wxString oldPath = config->GetPath();
    config->SetPath("EmailCtrlHeaders");
    for (int column = 0; column < kColumnCount; ++column) {
        config->Write(wxString::Format("Column%i", column), static_cast<long>(GetColumnWidth(column)));
    }
    config->SetPath(oldPath);
}

// get_stdstring reports text it cannot convert by throwing a wxString. The exception is caught
// here and turned into false, and out then keeps its former value.
bool CPVeMailListCtrl::ToRequestText(const wxString& text, std::string& out) {
    try {
        out = get_stdstring(text);
        return true;
    } catch (const wxString& error) {
        m_host.Services().logs.Debug().Printf("Addressbook: %s\n",
                                              static_cast<const char*>(error.utf8_str()));
        return false;
    }
}

// Requires a running account, a main frame, at least one row and loaded data. The m_populating
// test matters because Populate lets events run while it waits, so a handler can be entered in the
// middle of a load.
bool CPVeMailListCtrl::IsUsable(bool forKeys) const {
    if (!m_host.Services().account.IsRunning() || !m_host.HasMainFrame()) {
        return false;
    }
    if (forKeys ? m_host.IsMainFrameBeingDeleted() : m_populating) {
        return false;
    }
    return GetItemCount() > 0 && m_addressbookinfo != nullptr;
}

void CPVeMailListCtrl::ClearAllItems() {
    // Rows first, contacts second: the rows hold bare pointers into m_addressbookinfo, which would
    // dangle if it were reset earlier.
    DeleteAllItems();
    m_addressbookinfo.reset();
}

// Reads the pointer from the row's item data rather than indexing the contacts, because sorting
// moves the rows but not the contacts. An index out of range gives null.
libpvapi::ContactInfo* CPVeMailListCtrl::GetRowContact(long row) const {
    if (row < 0 || row >= GetItemCount()) {
        return nullptr;
    }
    return reinterpret_cast<libpvapi::ContactInfo*>(GetItemData(row));
}

int CPVeMailListCtrl::GetRowCheck(long row) const {
    if (!m_editable || row < 0 || row >= GetItemCount()) {
        return -1;
    }
    wxListItem item;
    item.SetId(row);
    // GetItem fills in only what the mask asks for, so without the image flag the index would not
    // be fetched.
    item.SetMask(wxLIST_MASK_IMAGE);
    GetItem(item);
    return item.GetImage();
}

void CPVeMailListCtrl::ToggleCheck(long row) {
    if (!m_editable || row < 0 || row >= GetItemCount()) {
        return;
    }
    SetItemImage(row, GetRowCheck(row) != kUnchecked ? kUnchecked : kChecked);
    RefreshItem(row);
}

bool CPVeMailListCtrl::HasSelection() const {
    return GetSelectedItemCount() > 0;
}

void CPVeMailListCtrl::ShowRow(long row, const libpvapi::ContactInfo& contact) {
    SetItem(row, 0, Utf8ToString(contact.name.c_str()));
    SetItem(row, 1, Utf8ToString(contact.email.c_str()));
    SetItem(row, 2, Utf8ToString(contact.description.c_str()));
}

void CPVeMailListCtrl::AddContactRow(libpvapi::ContactInfo* contact) {
    const long index = GetItemCount();
    const wxString name = Utf8ToString(contact->name.c_str());
    long row = index;
    if (m_editable) {
        const wxString email = Utf8ToString(contact->email.c_str());
        bool checked = false;
        for (const wxString& selected : m_selectedemails) {
            checked = checked || selected.CmpNoCase(email) == 0;
        }
        row = InsertItem(index, name, checked ? kChecked : kUnchecked);
    } else {
        row = InsertItem(index, name);
    }
    // The row borrows the contact and never frees it. The index returned by InsertItem is used
    // from here on, as the control has the last word on where the row went.
    SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(contact));
    ShowRow(row, *contact);
}

void CPVeMailListCtrl::SortContacts() {
    if (GetItemCount() == 0) {
        return;
    }
    // The sort order travels to CompareRows as the callback's extra argument. An added or edited
    // row is not placed by hand; callers sort again afterwards.
    SortItems(CompareRows, m_sortorder);
}

void CPVeMailListCtrl::RecordFailure(const libpvapi::ResultInfo& result) {
    const int code = result.GetResult();
    // Tested before the range check because 403 also lies between 400 and 409. So 403 sets the
    // exit code, 404 raises the assertion, and 28 does neither.
    if (code == kNoReply) {
        m_host.SetAPIErrorExitCode();
    } else if (IsLibraryFailure(code)) {
        wxFAIL_MSG(wxString::Format("Addressbook request failed: %d", code));
    }
}

void CPVeMailListCtrl::ShowError(const wxString& text) {
    wxMessageBox(text, _("Error"), wxOK | wxICON_ERROR, this);
}

void CPVeMailListCtrl::LogFailure(const char* what, const libpvapi::ResultInfo& result) {
    m_host.Services().logs.Debug().Printf("%s: %s (%s)\n", what, result.GetErrorText().c_str(),
                                          result.GetLog().c_str());
}

// Replaces the expired session using the login name from the settings and the password held in
// memory. If either text cannot be converted, result still holds the session error; once the login
// has been tried, result holds the login's outcome. Populate can therefore report result in both
// cases.
bool CPVeMailListCtrl::ReLogin(libpvapi::ResultInfo& result) {
    wxString user = m_host.Services().settings.Text("UserName", wxEmptyString);
    // The stored password is erased at login when it is not to be kept; the
    // one of this session's login is kept in memory for exactly this.
    wxString password = wxString::FromUTF8(m_host.GetLoginPassword());
    user.Trim().Trim(false);
    password.Trim().Trim(false);
    std::string userText;
    std::string passwordText;
    if (!ToRequestText(user, userText) || !ToRequestText(password, passwordText)) {
        return false;
    }
    m_host.Services().logs.Debug().Printf("Addressbook: the session expired, logging in again\n");
    libpvapi::AuthInfo auth;
    result = m_host.GetClient().AuthLogin(PV_API_KEY, userText, passwordText, PV_VERSION_TEXT, &auth);
    SafeYield();
    if (result.GetResult() != 0) {
        return false;
    }
    // Has to happen before the caller repeats its request, which reads the session from the
    // account again.
    m_host.Services().account.SetAuthInfo(auth);
    return true;
}

// Reloads everything, logging in again at most once. Afterwards m_addressbookinfo is null if
// loading failed, but non-null with no contacts if the address book is empty. AppendContact relies
// on the difference: it works on an empty book and does nothing without one.
void CPVeMailListCtrl::Populate(bool disable) {
    m_populating = true;
    ClearAllItems();
    Freeze();
    m_addressbookinfo = std::make_unique<libpvapi::AddressBookInfo>();
    if (!m_host.Services().account.IsLoggedIn()) {
        wxFAIL_MSG("Getting addressbook list while disconnected");
        m_host.Services().logs.Debug().Printf("WARNING: Getting addressbook list while disconnected\n");
        m_addressbookinfo.reset();
    } else {
        libpvapi::ServiceAPI& client = m_host.GetClient();
        auto busy = std::make_unique<wxBusyInfo>(
            _("Please wait while the Trovel loads your addressbook from the server..."), this);
        SafeYield();
        const bool disabled = disable && IsEnabled();
        if (disabled) {
            Disable();
        }
        libpvapi::ResultInfo result =
            client.AddressBookList(m_host.Services().account.GetSession(), m_addressbookinfo.get());
        SafeYield();
        if (disabled) {
            Enable();
        }
        // The first code is kept in its own variable, as ReLogin overwrites result. Only codes 6
        // and 7 lead to a login; a failed login leaves a non-zero result, which ends in the error
        // branch below.
        const int first = result.GetResult();
        if ((first == kSessionInvalid || first == kSessionExpired) && ReLogin(result)) {
            result = client.AddressBookList(m_host.Services().account.GetSession(), m_addressbookinfo.get());
            SafeYield();
        }
        // Takes the busy notice down before an error box can appear.
        busy.reset();
        if (result.GetResult() == 0) {
            for (const auto& contact : m_addressbookinfo->contacts) {
                AddContactRow(contact.get());
            }
        } else {
            RecordFailure(result);
            ShowError(_(
                "Error retrieving the addressbook. Please retry the operation and contact Parcelvia if this "
                "problem persists after 24h."));
            LogFailure("Error retrieving addressbook", result);
            m_addressbookinfo.reset();
        }
    }
    m_populating = false;
    LoadColumnWidths();
    SortContacts();
    // Pairs with the Freeze at the top. An early return added between them would leave the list
    // frozen and m_populating possibly set.
    Thaw();
}

bool CPVeMailListCtrl::AskContactFields(const wxString& email, const wxString& name,
                                        const wxString& description, const wxString& conversionError,
                                        ContactFields& fields) {
    wxString typedEmail;
    wxString typedName;
    // The typed texts are copied out so that the dialog is destroyed at the end of this block,
    // before a conversion error is shown or a request starts.
    wxString typedDescription;
    {
        CPVContactDialog dialog(this, email, name, description, m_host);
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
        typedEmail = dialog.GetEmail();
        typedName = dialog.GetContactName();
        typedDescription = dialog.GetDescription();
    }
    if (!ToRequestText(typedEmail, fields.email) || !ToRequestText(typedName, fields.name) ||
        !ToRequestText(typedDescription, fields.description)) {
        ShowError(conversionError);
        return false;
    }
    return true;
}

void CPVeMailListCtrl::AppendContact() {
    if (m_addressbookinfo == nullptr) {
        return;
    }
    ContactFields fields;
    if (!AskContactFields(wxEmptyString, wxEmptyString, wxEmptyString,
                          _("Error adding the contact to the addressbook. Please retry the operation."),
                          fields)) {
        return;
    }
    libpvapi::ContactInfo reply;
    const libpvapi::ResultInfo result = CallWhileBusy(
        this, _("Please wait while the Trovel adds this contact to your addressbook in the server..."), [&] {
            return m_host.GetClient().AddressBookAdd(m_host.Services().account.GetSession(), fields.email,
                                                     fields.name, fields.description, 0, &reply);
        });
    Enable();
    const int code = result.GetResult();
    if (code == 0) {
        // The reply is a local, so a heap copy is handed to the address book, which owns it from
        // then on. The row takes its pointer from the last element, which requires AddContact to
        // append.
        m_addressbookinfo->AddContact(std::make_unique<libpvapi::ContactInfo>(reply));
        AddContactRow(m_addressbookinfo->contacts.back().get());
        SortContacts();
        return;
    }
    // A duplicate is an ordinary answer from the service, so it gets its own message and is
    // neither recorded nor logged as a failure.
    if (code == kContactExists) {
        ShowError(_("Error adding the contact to the addressbook: The contact already exists."));
        return;
    }
    RecordFailure(result);
    ShowError(code == kInvalidEmail
                  ? _("Error adding the contact to the addressbook: the email address is invalid.")
                  : _("Error adding the contact to the addressbook. Please retry the operation."));
    LogFailure("Error adding a contact to the addressbook", result);
}

// Edits the contact behind a row and writes the service's reply back into the same object. Both
// row and contact are held across the dialog and the request, so nothing may reload or reorder the
// list in between.
void CPVeMailListCtrl::EditContact(long row) {
    if (GetItemCount() == 0 || m_populating || m_addressbookinfo == nullptr) {
        return;
    }
    if (row == -1) {
        row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if (row == -1) {
            return;
        }
    }
    // There may be fewer rows than contacts, since DeleteContacts removes rows only: five contacts
    // with two deleted leave three rows. More rows than contacts would mean that the two are out
    // of step.
    if (row < 0 || row >= static_cast<long>(m_addressbookinfo->GetContactCount())) {
        wxFAIL_MSG("WARNING: More data in the address list than in the addressbook. Bailing out.");
        return;
    }
    libpvapi::ContactInfo* contact = GetRowContact(row);
    if (contact == nullptr) {
        return;
    }
    ContactFields fields;
    if (!AskContactFields(Utf8ToString(contact->email.c_str()), Utf8ToString(contact->name.c_str()),
                          Utf8ToString(contact->description.c_str()),
                          _("Error updating a contact in the addressbook. Please retry the operation."),
                          fields)) {
        return;
    }
    libpvapi::ContactInfo reply;
    const libpvapi::ResultInfo result = CallWhileBusy(
        this, _("Please wait while the Trovel updates this contact in your addressbook in the server..."),
        [&] {
            return m_host.GetClient().AddressBookUpdate(m_host.Services().account.GetSession(), fields.email,
                                                        fields.name, fields.description, 0, &reply);
        });
    Enable();
    if (result.GetResult() == 0) {
        // The update leaves out empty fields, so the service's answer, not
        // the dialog, says what the contact holds now.
        *contact = reply;
        // Assigning into the existing object keeps the row's pointer valid, so only the texts need
        // refreshing. The sort follows because the edit may have changed the sorting column.
        ShowRow(row, *contact);
        SortContacts();
        return;
    }
    RecordFailure(result);
    ShowError(_("Error updating a contact in the addressbook. Please retry the operation."));
    LogFailure("Error editing a contact in the addressbook", result);
}

void CPVeMailListCtrl::DeleteContacts() {
    if (m_addressbookinfo == nullptr) {
        return;
    }
    std::string emails;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        if (const libpvapi::ContactInfo* contact = GetRowContact(row)) {
            // Builds one comma-separated argument, so a single request covers the whole selection.
            // The separator is left out before the first address.
            emails += (emails.empty() ? "" : ",") + contact->email;
        }
    }
    // Nothing selected: nothing to ask the service.
    if (emails.empty()) {
        return;
    }
    const libpvapi::ResultInfo result = CallWhileBusy(
        this, _("Please wait while the Trovel removes the contact(s) from your addressbook in the server..."),
        [&] { return m_host.GetClient().AddressBookDelete(m_host.Services().account.GetSession(), emails); });
    if (result.GetResult() == 0) {
        Freeze();
        // The index advances only past rows that stay, because deleting a row moves the next one
        // into its place. With rows 1 and 2 of four selected, row 1 is deleted twice, and the
        // former row 3 is then checked at index 1.
        for (long row = 0; row < GetItemCount();) {
            if (GetItemState(row, wxLIST_STATE_SELECTED) != 0) {
                DeleteItem(row);
            } else {
                ++row;
            }
        }
        Thaw();
    } else {
        RecordFailure(result);
        ShowError(_("Error deleting a contact from the addressbook. Please retry the operation."));
        LogFailure("Error deleting a contact from the addressbook", result);
    }
    Enable();
}

// Merges the current ticks into m_selectedemails and returns the joined text. The member itself is
// updated, so a later call starts from this result.
wxString CPVeMailListCtrl::GetSelectedContactsInfo() {
    if (!m_editable) {
        wxFAIL_MSG("ERROR: Getting comma separated selection for a non-checkable addressbook!");
        return wxString();
    }
    if (m_addressbookinfo == nullptr || m_addressbookinfo->GetContactCount() == 0) {
        m_host.Services().logs.Debug().Printf(
            "ERROR: Getting comma separated selection without addressbook data! (Session timeout, login "
            "error?)\n");
        // What the caller passed in is all there is to hand back.
        return JoinAddresses(m_selectedemails);
    }
    std::vector<PVContactCheck> rows;
    for (long row = 0; row < GetItemCount(); ++row) {
        if (const libpvapi::ContactInfo* contact = GetRowContact(row)) {
            rows.push_back(
                PVContactCheck{Utf8ToString(contact->email.c_str()), GetRowCheck(row) == kChecked});
        }
    }
    UpdateSelectedAddresses(m_selectedemails, rows);
    return JoinAddresses(m_selectedemails);
}

void CPVeMailListCtrl::OnItemActivated(wxListEvent& event) {
    if (!IsUsable(false)) {
        event.Veto();
        return;
    }
    EditContact(event.GetIndex());
    event.Skip();
}

void CPVeMailListCtrl::OnItemSelected(wxListEvent& event) {
    if (!IsUsable(false)) {
        event.Veto();
        return;
    }
    event.Skip();
}

void CPVeMailListCtrl::OnColumnClick(wxListEvent& event) {
    const int order = NextSortOrder(m_sortorder, event.GetColumn());
    // A negative order marks a column that NextSortOrder does not know; sorting then falls back to
    // ascending names.
    if (order < 0) {
        wxFAIL_MSG("Unknown column of the addressbook");
        m_sortorder = kSortNameAscending;
    } else {
        m_sortorder = order;
    }
    SortContacts();
    event.Skip();
}

void CPVeMailListCtrl::OnLeftDown(wxMouseEvent& event) {
    if (m_editable) {
        int flags = 0;
        const long row = HitTest(event.GetPosition(), flags);
        if (row != wxNOT_FOUND) {
            // A click anywhere on a row flips its check, not just one on the image. The event is
            // skipped afterwards so that the control still does its own selecting and focusing.
            ToggleCheck(row);
        }
    }
    event.Skip();
}

void CPVeMailListCtrl::OnChar(wxKeyEvent& event) {
    if (!IsUsable(true)) {
        return;
    }
    // This is -1 when no row has the focus, which EditContact takes as a request for the first
    // selected row. Delete ignores the focus and works on the whole selection.
    const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    const int key = event.GetKeyCode();
    // The modifiers are compared as a whole, so Shift+Delete or Ctrl+Alt+Enter reaches the default
    // branch and is passed on.
    switch (event.GetModifiers()) {
        case wxMOD_ALT:
            if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
                EditContact(focused);
            } else {
                event.Skip();
            }
            return;
        case wxMOD_NONE:
            if (key == WXK_DELETE) {
                DeleteContacts();
            } else {
                event.Skip();
            }
            return;
        default:
            event.Skip();
            return;
    }
}

// clang-format off
wxBEGIN_EVENT_TABLE(CPVeMailListCtrl, wxListCtrl)
    EVT_LIST_ITEM_ACTIVATED(wxID_ANY, CPVeMailListCtrl::OnItemActivated)
    EVT_LIST_ITEM_SELECTED(wxID_ANY, CPVeMailListCtrl::OnItemSelected)
    EVT_LIST_ITEM_DESELECTED(wxID_ANY, CPVeMailListCtrl::OnItemSelected)
    EVT_LIST_COL_CLICK(wxID_ANY, CPVeMailListCtrl::OnColumnClick)
    EVT_LEFT_DOWN(CPVeMailListCtrl::OnLeftDown)
    EVT_CHAR(CPVeMailListCtrl::OnChar)
wxEND_EVENT_TABLE()
