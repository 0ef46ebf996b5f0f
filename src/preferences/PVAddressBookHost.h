#pragma once

// What the address book, the contact dialog, the send-links dialog and the
// e-mail list reach outside themselves: the session, the client object, the
// open-dialog count and the debug log. The program's host is the application
// object; tests give recording ones.

class PVAddressBookHost {
public:
    virtual ~PVAddressBookHost() = default;
};
