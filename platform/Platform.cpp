/*
 * Supplies the fixed name of this platform layer as a literal.
 */
#include "Platform.h"

namespace pvplatform {

const char* PlatformName() {
    return "linux";
}

}  // namespace pvplatform
