/*
 * Hands a ready-made request text to RequestURL; no separate reply structure is kept, so what
 * comes back is in the returned ResultInfo.
 */
#pragma once

// Any request text sent as it is.

#include <wx/string.h>

#include <string>

#include "APIFunctionoid.h"

class CURLFunctionoid : public CAPIFunctionoid {
public:
    explicit CURLFunctionoid(const wxString& request);

    libpvapi::ResultInfo operator()(libpvapi::ServiceAPI& api) override { return api.RequestURL(m_request); }
    int GetFunct() const override { return funct_url; }

private:
    std::string m_request;
};
