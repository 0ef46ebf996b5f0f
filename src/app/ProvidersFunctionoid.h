/*
 * Keeps the provider list inside the call object, so the pointer from GetProvidersInfo is never
 * null but lasts only as long as the object.
 */
#pragma once

// The list of foreign-login providers.

#include "KeyBasedFunctionoid.h"

class CProvidersFunctionoid : public CKeyBasedFunctionoid {
public:
    CProvidersFunctionoid();

    libpvapi::ResultInfo operator()(libpvapi::ServiceAPI& api) override;
    const libpvapi::ProvidersInfo* GetProvidersInfo() const override { return &m_providers; }

private:
    libpvapi::ProvidersInfo m_providers;
};
