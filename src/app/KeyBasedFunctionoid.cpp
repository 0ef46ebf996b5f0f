/*
 * Takes key and version from the build configuration, leaving the session empty.
 */
#include "KeyBasedFunctionoid.h"

#include "pvbuildconfig.h"

CKeyBasedFunctionoid::CKeyBasedFunctionoid(int funct)
    : m_funct(funct), m_apikey(PV_API_KEY), m_appversion(PV_VERSION_TEXT) {}
