#pragma once

namespace pvplatform {

// Name of the platform layer in use.
const char* PlatformName();

}  // namespace pvplatform
