// The local service's readers of its own files: the accounts file and the saved data of a data folder.
// Promise: an accounts file gives only accounts with an e-mail address and no colon in it; saved data is
// read or refused with the reason (never another failure), and what was read, written again, reads back
// to the same text.
//
// Input: the accounts text, a zero byte, the saved data text.
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Accounts.h"
#include "FuzzSupport.h"
#include "SavedData.h"
#include "ServiceModel.h"

namespace {

// An empty folder: the bodies that saved data names are never there.
const std::string& BodyFolder() {
    static const std::string folder = [] {
        char path[] = "/tmp/pv-fuzz-data-XXXXXX";
        return std::string(mkdtemp(path) != nullptr ? path : "/nonexistent");
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string accounts_text;
    std::string saved_text;
    pvfuzz::SplitAtZero(pvfuzz::Bytes(data, size), accounts_text, saved_text);

    std::vector<pvlocal::AccountText> accounts;
    int bad_line = 0;
    (void)pvlocal::ParseAccounts(accounts_text, accounts, &bad_line);
    for (const pvlocal::AccountText& account : accounts) {
        pvfuzz::Require(!account.first.empty() && account.first.find(':') == std::string::npos,
                        "an account has an e-mail address without a colon");
    }

    pvlocal::ServiceModel model;
    try {
        pvlocal::SavedData::Read(saved_text, model, BodyFolder());
    } catch (const std::runtime_error&) {
        return 0;  // refused with its reason
    }
    const std::string written = pvlocal::SavedData::Write(model);
    pvlocal::ServiceModel again;
    try {
        pvlocal::SavedData::Read(written, again, BodyFolder());
    } catch (const std::runtime_error&) {
        pvfuzz::Require(false, "saved data written again can be read");
    }
    pvfuzz::Require(pvlocal::SavedData::Write(again) == written,
                    "saved data written again reads back the same");
    return 0;
}
