/*
 * Shows the address book from both ends: the contacts and requests at the local service, and the
 * rows in the list control. Both become "name|email|description" text, so a test can compare them
 * directly. The service's book is reached under the key of the test account, and the method
 * helpers read its recorded requests.
 */
#include "AddressBookWindowFixture.h"

#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>

#include "ContentStore.h"
#include "PVMainGUI.h"

// Changes only the service; a window that has already loaded the book is not told.
void AddressBookWindowTest::Seed(const std::vector<pvlocal::StoredContact>& contacts) {
    Service().WithModel([&](pvlocal::ServiceModel& model) {
        model.Content().Contacts(pvlocal::OwnerKey(kEmail)) = contacts;
    });
}

std::vector<std::string> AddressBookWindowTest::ServiceBook() {
    return Service().WithModel([](pvlocal::ServiceModel& model) {
        std::vector<std::string> book;
        for (const auto& contact : model.Content().Contacts(pvlocal::OwnerKey(kEmail))) {
            book.push_back(contact.name + "|" + contact.email + "|" + contact.description);
        }
        return book;
    });
}

std::vector<std::string> AddressBookWindowTest::Methods() {
    std::vector<std::string> methods;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        methods.push_back(request.Param("method"));
    }
    return methods;
}

std::vector<std::string> AddressBookWindowTest::DistinctMethods() {
    std::vector<std::string> methods = Methods();
    // Only neighbours are merged: A A B A becomes A B A. Two separate calls of one method in a row
    // also count as one.
    methods.erase(std::unique(methods.begin(), methods.end()), methods.end());
    return methods;
}

int AddressBookWindowTest::CountMethod(const std::string& method) {
    const std::vector<std::string> methods = Methods();
    // Counts every recorded attempt, repeated ones included.
    return static_cast<int>(std::count(methods.begin(), methods.end(), method));
}

pvlocal::RecordedRequest AddressBookWindowTest::LastRequest(const std::string& method) {
    pvlocal::RecordedRequest found;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        if (request.Param("method") == method) {
            // No early exit, so a later match replaces an earlier one.
            found = request;
        }
    }
    return found;
}

std::vector<std::string> AddressBookWindowTest::Rows(const wxListCtrl& list) {
    std::vector<std::string> rows;
    for (long row = 0; row < list.GetItemCount(); ++row) {
        rows.push_back(std::string(
            (list.GetItemText(row, 0) + "|" + list.GetItemText(row, 1) + "|" + list.GetItemText(row, 2))
                .utf8_str()));
    }
    return rows;
}

void AddressBookWindowTest::SelectRows(wxListCtrl& list, const std::vector<long>& rows) {
    for (long row = 0; row < list.GetItemCount(); ++row) {
        list.SetItemState(row, 0, wxLIST_STATE_SELECTED);
    }
    for (const long row : rows) {
        list.SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
}

DialogDriver::Step AddressBookWindowTest::TypeContact(const char* email, const char* name,
                                                      const char* description) {
    // The step keeps the pointers, not the text, so the strings must live until the dialog is
    // answered.
    return [email, name, description](wxDialog* dialog) {
        const auto type = [dialog](const char* field, const char* value) {
            // nullptr leaves the field as it is, while "" empties it.
            if (value == nullptr) {
                return;
            }
            auto* control = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName(field, dialog));
            // A failure leaves only this inner lambda, so OK is still pressed below.
            ASSERT_NE(nullptr, control) << field;
            // ChangeValue sends no text event, unlike SetValue.
            control->ChangeValue(wxString::FromUTF8(value));
        };
        type("email", email);
        type("Name", name);
        type("Description", description);
        DialogDriver::Press(dialog, wxID_OK);
    };
}
