#pragma once

#include <string>
#include <vector>

#include "WebBrowser.h"

namespace pvtest {

// Web pages the program asked to open; no browser is started.
class RecordingWebBrowser : public pvplatform::WebBrowser {
public:
    bool Open(const std::string& address) override {
        opened.push_back(address);
        return true;
    }
    std::vector<std::string> opened;
};

}  // namespace pvtest
