/*
 * Keeps the session key that calls send, and supplies the common error result with which
 * subclasses answer a call id they do not serve.
 */
#include "APIFunctionoid.h"

#include <wx/debug.h>

#include <utility>

CAPIFunctionoid::CAPIFunctionoid(std::string session) : m_session(std::move(session)) {}

CAPIFunctionoid::~CAPIFunctionoid() = default;

// The assertion alerts debug builds; where assertions are off, the caller still gets a
// bad-argument result naming the family, for example "contact".
libpvapi::ResultInfo CAPIFunctionoid::WrongCallIdResult(const char* family) {
    wxASSERT(0);
    return libpvapi::ResultInfo(0, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT,
                                std::string("Error: trovel usage of the libparcelvia in the ") + family +
                                    " functionoid is incorrect (wrong enum?).");
}
