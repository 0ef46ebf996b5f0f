/*
 * Carries one address-book change from the main thread to the service. The constructors turn the
 * window texts into standard strings, the call operator picks the request by call id, and add and
 * update leave their reply in m_contact for GetContactInfo to expose.
 */
#include "ContactBasedFunctionoid.h"

#include "PVMiscFunctions.h"

CContactBasedFunctionoid::CContactBasedFunctionoid(const std::string& session, const wxString& email,
                                                   int funct, const wxString& name,
                                                   const wxString& description, int type)
    : CAPIFunctionoid(session),
      m_email(get_stdstring(email)),
      m_funct(funct),
      m_name(get_stdstring(name)),
      m_description(get_stdstring(description)),
      m_type(type) {}

// Name and description stay empty and m_type keeps its default of -1, since a deletion sends the
// addresses alone.
CContactBasedFunctionoid::CContactBasedFunctionoid(const std::string& session, const wxString& emails,
                                                   int funct)
    : CAPIFunctionoid(session), m_email(get_stdstring(emails)), m_funct(funct) {}

libpvapi::ResultInfo CContactBasedFunctionoid::operator()(libpvapi::ServiceAPI& api) {
    switch (m_funct) {
        case funct_addressbookadd:
            return api.AddressBookAdd(m_session, m_email, m_name, m_description, m_type, &m_contact);
        case funct_addressbookupdate:
            return api.AddressBookUpdate(m_session, m_email, m_name, m_description, m_type, &m_contact);
        case funct_addressbookdelete:
            return api.AddressBookDelete(m_session, m_email);
        default:
            return WrongCallIdResult("contact");
    }
}

// The id decides, not the outcome: after a failed add the pointer is still non-null, so check the
// call's result first. It points into this object and dies with it.
const libpvapi::ContactInfo* CContactBasedFunctionoid::GetContactInfo() const {
    if (m_funct == funct_addressbookadd || m_funct == funct_addressbookupdate) {
        return &m_contact;
    }
    return nullptr;
}
