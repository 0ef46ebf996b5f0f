#pragma once

// The login with user name and password, or the foreign login with a
// provider's information text.

#include <wx/string.h>

#include <string>

#include "KeyBasedFunctionoid.h"

class CLoginFunctionoid : public CKeyBasedFunctionoid {
public:
    // funct_login.
    CLoginFunctionoid(const wxString& user, const wxString& password);
    // funct_foreignlogin.
    explicit CLoginFunctionoid(const wxString& info);
    ~CLoginFunctionoid() override;

    libpvapi::ResultInfo operator()(libpvapi::ServiceAPI& api) override;
    const libpvapi::AuthInfo* GetAuthInfo() const override { return &m_authinfo; }

private:
    std::string m_user;
    std::string m_password;
    std::string m_info;
    libpvapi::AuthInfo m_authinfo;
};
