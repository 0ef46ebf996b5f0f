#include <gtest/gtest.h>

#include "GuiTestApp.h"

namespace {

// The login's password is kept for the automatic re-login only while a
// session may need it: a logout wipes it, logged in or not.
TEST(LoginPassword, IsKeptUntilTheLogout) {
    GuiTestApp& app = static_cast<GuiTestApp&>(wxGetApp());
    for (const bool loggedIn : {false, true}) {
        SCOPED_TRACE(loggedIn);
        app.SetLoginPassword(wxString::FromUTF8("geheim-\xC3\xA9"));
        EXPECT_EQ(app.Session().GetLoginPassword(), "geheim-\xC3\xA9");
        libpvapi::AuthInfo auth;
        auth.session_key = loggedIn ? "0123456789abcdef" : "";
        app.GetServices().account.SetAuthInfo(auth);
        app.Logout();
        EXPECT_EQ(app.Session().GetLoginPassword(), "");
        EXPECT_FALSE(app.GetServices().account.IsLoggedIn());
    }
}

}  // namespace
