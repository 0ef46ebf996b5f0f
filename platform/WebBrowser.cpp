/*
 * Opens web addresses by handing them to wxWidgets' launcher; callers get the implementation only
 * as a WebBrowser, through the factory at the end.
 */
#include "WebBrowser.h"

#include <wx/string.h>
#include <wx/utils.h>

namespace pvplatform {

namespace {

class DesktopWebBrowser : public WebBrowser {
public:
    // The address is taken as UTF-8, and the launcher's own result is returned as the answer.
    bool Open(const std::string& address) override {
        return wxLaunchDefaultBrowser(wxString::FromUTF8(address.c_str()), wxBROWSER_NEW_WINDOW);
    }
};

}  // namespace

std::unique_ptr<WebBrowser> CreateDesktopWebBrowser() {
    return std::make_unique<DesktopWebBrowser>();
}

}  // namespace pvplatform
