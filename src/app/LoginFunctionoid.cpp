/*
 * Sends one of two login requests, chosen by which constructor made the object, and keeps the
 * reply in m_authinfo.
 */
#include "LoginFunctionoid.h"

#include "PVMiscFunctions.h"

CLoginFunctionoid::CLoginFunctionoid(const wxString& user, const wxString& password)
    : CKeyBasedFunctionoid(funct_login), m_user(get_stdstring(user)), m_password(get_stdstring(password)) {}

CLoginFunctionoid::CLoginFunctionoid(const wxString& info)
    : CKeyBasedFunctionoid(funct_foreignlogin), m_info(get_stdstring(info)) {}

// The body runs before the members are destroyed, so the string still owns its characters when
// they are wiped.
CLoginFunctionoid::~CLoginFunctionoid() {
    // The password has no business outliving the call in freed memory.
    WipeString(m_password);
}

libpvapi::ResultInfo CLoginFunctionoid::operator()(libpvapi::ServiceAPI& api) {
    // The choice goes by the information text, not the call id: the password constructor leaves it
    // empty.
    if (m_info.empty()) {
        return api.AuthLogin(m_apikey, m_user, m_password, m_appversion, &m_authinfo);
    }
    return api.AuthForeignLogin(m_apikey, m_appversion, m_info, &m_authinfo);
}
