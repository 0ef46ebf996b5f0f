#include "libparcelviaapi.h"

namespace libpvapi {

const char* LibraryVersion() { return "1.6.3"; }

}  // namespace libpvapi
