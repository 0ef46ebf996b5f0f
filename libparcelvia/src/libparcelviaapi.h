#pragma once

namespace libpvapi {

// Version of the client library.
const char* LibraryVersion();

}  // namespace libpvapi
