/*
 * Converts the text once, at construction; the call sends that copy.
 */
#include "URLFunctionoid.h"

#include "PVMiscFunctions.h"

CURLFunctionoid::CURLFunctionoid(const wxString& request) : m_request(get_stdstring(request)) {}
