// The digests of the login: MD5 as lower-case hex, and the tokened password that
// proves knowledge of the password without sending it.
#pragma once

#include <string>

namespace pvlocal {

std::string Md5Hex(const std::string& text);
// Md5Hex(token + Md5Hex(password))
std::string TokenedPassword(const std::string& token, const std::string& password);

}  // namespace pvlocal
