/*
 * Asks for the providers with the inherited key and version, not a session key.
 */
#include "ProvidersFunctionoid.h"

CProvidersFunctionoid::CProvidersFunctionoid() : CKeyBasedFunctionoid(funct_getproviders) {}

libpvapi::ResultInfo CProvidersFunctionoid::operator()(libpvapi::ServiceAPI& api) {
    return api.AuthGetProviders(m_apikey, m_appversion, &m_providers);
}
