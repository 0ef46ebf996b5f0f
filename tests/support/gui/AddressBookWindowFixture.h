#pragma once

// Window tests of the address book: logged in at a fresh local service, with
// the account's address book at hand.

#include <wx/listctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "LoggedInWindow.h"

class CPVeMailListCtrl;

namespace pvlocal {
struct StoredContact;
}

class AddressBookWindowTest : public LoggedInWindowTest {
public:
    // Replaces the account's address book at the service.
    void Seed(const std::vector<pvlocal::StoredContact>& contacts);
    // The address book the service holds now, one "name|email|description" each.
    std::vector<std::string> ServiceBook();
    // The "method" of each request since the last ClearRequests().
    std::vector<std::string> Methods();
    // The same with the client library's repeated attempts of a request as one.
    std::vector<std::string> DistinctMethods();
    int CountMethod(const std::string& method);
    // The request of that method (the last one), empty when none was sent.
    pvlocal::RecordedRequest LastRequest(const std::string& method);
    // One "name|email|description" per row, top to bottom.
    static std::vector<std::string> Rows(const wxListCtrl& list);
    static void SelectRows(wxListCtrl& list, const std::vector<long>& rows);

    // Steps for the contact dialog: type the values (or leave one out with
    // nullptr) and press OK.
    static DialogDriver::Step TypeContact(const char* email, const char* name, const char* description);

protected:
    wxSize FrameSize() const override { return wxSize(400, 300); }
};
