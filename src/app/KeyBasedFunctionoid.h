#pragma once

// Calls made before there is a session: they carry the application's API key
// and version instead of a session key.

#include <string>

#include "APIFunctionoid.h"

class CKeyBasedFunctionoid : public CAPIFunctionoid {
public:
    explicit CKeyBasedFunctionoid(int funct);

    int GetFunct() const override { return m_funct; }

protected:
    int m_funct;
    std::string m_apikey;
    std::string m_appversion;
};
