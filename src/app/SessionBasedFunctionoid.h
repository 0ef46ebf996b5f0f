#pragma once

// Calls that need nothing but the session key: check session, log out, upload
// information and the address-book listing.

#include <string>

#include "APIFunctionoid.h"

class CSessionBasedFunctionoid : public CAPIFunctionoid {
public:
    CSessionBasedFunctionoid(const std::string& session, int funct);

    libpvapi::ResultInfo operator()(libpvapi::ServiceAPI& api) override;
    const libpvapi::SessionInfo* GetSessionInfo() const override;
    const libpvapi::UploadInfo* GetUploadInfo() const override;
    const libpvapi::AddressBookInfo* GetAddressBook() const override;
    int GetFunct() const override { return m_funct; }

private:
    libpvapi::SessionInfo m_sessioninfo;
    libpvapi::UploadInfo m_uploadinfo;
    libpvapi::AddressBookInfo m_addressbook;
    int m_funct;
};
