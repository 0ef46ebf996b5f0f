#pragma once

// Opening a web page in the desktop's browser. Tests replace it with a
// recorder: they never start a browser.

#include <memory>
#include <string>

namespace pvplatform {

class WebBrowser {
public:
    virtual ~WebBrowser() = default;
    // Opens the address in a new window of the default browser; true when
    // the desktop accepted it.
    virtual bool Open(const std::string& address) = 0;
};

// The desktop's default browser (through the toolkit's launcher).
std::unique_ptr<WebBrowser> CreateDesktopWebBrowser();

}  // namespace pvplatform
