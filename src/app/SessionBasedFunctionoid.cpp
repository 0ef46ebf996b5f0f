/*
 * One class serves four session calls: the id given at construction picks the request, and the
 * reply lands in the member for that call. Logging out fills none of them.
 */
#include "SessionBasedFunctionoid.h"

CSessionBasedFunctionoid::CSessionBasedFunctionoid(const std::string& session, int funct)
    : CAPIFunctionoid(session), m_funct(funct) {}

libpvapi::ResultInfo CSessionBasedFunctionoid::operator()(libpvapi::ServiceAPI& api) {
    switch (m_funct) {
        case funct_checksession:
            return api.AuthCheckSession(m_session, &m_sessioninfo);
        case funct_logout:
            return api.AuthLogout(m_session);
        case funct_uploadgetinfo:
            return api.UploadGetInfo(m_session, 0, &m_uploadinfo);
        case funct_addressbooklist:
            return api.AddressBookList(m_session, &m_addressbook);
        // An id outside the four sends nothing and gives an error result.
        default:
            return WrongCallIdResult("session");
    }
}

// Null for any other call, so a caller can tell an answer that does not apply from an empty one.
// The two getters below follow the same rule.
const libpvapi::SessionInfo* CSessionBasedFunctionoid::GetSessionInfo() const {
    return m_funct == funct_checksession ? &m_sessioninfo : nullptr;
}

const libpvapi::UploadInfo* CSessionBasedFunctionoid::GetUploadInfo() const {
    return m_funct == funct_uploadgetinfo ? &m_uploadinfo : nullptr;
}

const libpvapi::AddressBookInfo* CSessionBasedFunctionoid::GetAddressBook() const {
    return m_funct == funct_addressbooklist ? &m_addressbook : nullptr;
}
