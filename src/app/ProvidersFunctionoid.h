#pragma once

// The list of foreign-login providers.

#include "KeyBasedFunctionoid.h"

class CProvidersFunctionoid : public CKeyBasedFunctionoid {
public:
    CProvidersFunctionoid();

    libpvapi::ResultInfo operator()(libpvapi::ServiceAPI& api) override;
    void* GetPtr() override { return &m_providers; }

private:
    libpvapi::ProvidersInfo m_providers;
};
