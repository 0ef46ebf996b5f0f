// The accounts the service is started with: "EMAIL:PASSWORD" texts, on the command line or one a line
// in an accounts file.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pvlocal {

using AccountText = std::pair<std::string, std::string>;  // e-mail address, password

// "EMAIL:PASSWORD": e-mail addresses hold no colon, so the first one ends the address (which may not be
// empty); the password may hold any character. False when the text is not of that form.
bool SplitAccount(const std::string& text, AccountText& account);

// The text of an accounts file: one account a line, a line may end in "\r", empty lines and lines
// beginning with "#" are skipped. False at the first line that is no account, its number (from 1) in
// `bad_line`; the accounts before it are kept.
bool ParseAccounts(const std::string& text, std::vector<AccountText>& accounts, int* bad_line);

}  // namespace pvlocal
