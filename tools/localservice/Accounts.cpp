#include "Accounts.h"

#include <sstream>

namespace pvlocal {

bool SplitAccount(const std::string& text, AccountText& account) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    account = {text.substr(0, colon), text.substr(colon + 1)};
    return true;
}

bool ParseAccounts(const std::string& text, std::vector<AccountText>& accounts, int* bad_line) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before the skips, so the reported number matches the line in the file.
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        AccountText account;
        if (!SplitAccount(line, account)) {
            if (bad_line != nullptr) {
                *bad_line = number;
            }
            return false;
        }
        accounts.push_back(account);
    }
    return true;
}

}  // namespace pvlocal
