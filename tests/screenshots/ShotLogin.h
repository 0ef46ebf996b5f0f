#pragma once

// Pictures of windows that talk to the service: the program is pointed at a
// local service of the picture's own and logged in as a user would be.

#include <wx/config.h>

#include "LocalService.h"
#include "PVTrovel.h"
#include "libparcelviaapi.h"
#include "pvbuildconfig.h"

namespace pvshots {

// False when the program could not make its client (nobody is logged in then).
inline bool LogInForShots(const pvlocal::LocalService& service, const char* account, const char* password) {
    CPVTrovel& app = wxGetApp();
    wxConfigBase* config = wxConfigBase::Get();
    config->Write("ServiceEndpoint", wxString::FromUTF8(service.Endpoint().c_str()));
    config->Write("ServiceCAFile", wxString::FromUTF8(service.CaFile().c_str()));
    config->Write("UserName", account);
    app.GetServices().account.SetRunning(true);
    if (!app.CreateClientObject()) {
        return false;
    }
    libpvapi::AuthInfo auth;
    app.GetAPI()->GetClient().AuthLogin(PV_API_KEY, account, password, PV_VERSION_TEXT, &auth);
    app.GetServices().account.SetAuthInfo(auth);
    return true;
}

inline void LogOutAfterShots(pvlocal::LocalService& service) {
    wxGetApp().GetServices().account.SetAuthInfo(libpvapi::AuthInfo());
    wxGetApp().GetServices().account.SetRunning(false);
    service.Stop();
}

}  // namespace pvshots
