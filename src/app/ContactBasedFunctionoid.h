#pragma once

// Address-book changes: add, update and delete contacts.

#include <wx/string.h>

#include <string>

#include "APIFunctionoid.h"

class CContactBasedFunctionoid : public CAPIFunctionoid {
public:
    // funct_addressbookadd and funct_addressbookupdate.
    CContactBasedFunctionoid(const std::string& session, const wxString& email, int funct,
                             const wxString& name, const wxString& description, int type);
    // funct_addressbookdelete: the e-mail text is the list of addresses.
    CContactBasedFunctionoid(const std::string& session, const wxString& emails, int funct);

    libpvapi::ResultInfo operator()(libpvapi::ServiceAPI& api) override;
    const libpvapi::ContactInfo* GetContactInfo() const override;
    int GetFunct() const override { return m_funct; }

private:
    std::string m_email;
    int m_funct;
    std::string m_name;
    std::string m_description;
    int m_type = -1;
    libpvapi::ContactInfo m_contact;
};
