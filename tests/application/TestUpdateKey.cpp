// The update key of the test build of pvgui_app: read from the file that
// PV_TEST_UPDATE_PUBKEY_FILE names, so that a test can sign with a key it
// made itself. The program's own build links its key in instead.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "PVUpdateKey.h"

const char* UpdatePublicKeyPem() {
    static const std::string key = [] {
        const char* path = std::getenv("PV_TEST_UPDATE_PUBKEY_FILE");
        if (path == nullptr) {
            return std::string();
        }
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }();
    return key.c_str();
}
