#pragma once

// Window tests of the address book: the program's application object with its
// client object pointed at a fresh local service, logged in with the test
// account, a main frame, and message boxes answered and recorded.

#include <wx/listctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "GuiTestApp.h"
#include "LocalServiceTest.h"

class CPVMainGUI;
class CPVeMailListCtrl;

namespace pvlocal {
struct StoredContact;
}

class AddressBookWindowTest : public pvtest::LocalServiceTest {
public:
    void SetUp() override;
    void TearDown() override;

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
    // The debug log written since the test began.
    std::string NewLogText() const;
    // One "name|email|description" per row, top to bottom.
    static std::vector<std::string> Rows(const wxListCtrl& list);
    static void SelectRows(wxListCtrl& list, const std::vector<long>& rows);
    // The failure reply the service sends for a code.
    static std::string FailureReply(int code, const std::string& text);

    // Steps for the contact dialog: type the values (or leave one out with
    // nullptr) and press OK.
    static DialogDriver::Step TypeContact(const char* email, const char* name, const char* description);

    GuiTestApp& App();
    std::string session;
    CPVMainGUI* frame = nullptr;
    std::unique_ptr<DialogDriver> driver;

private:
    size_t m_logstart = 0;
};
