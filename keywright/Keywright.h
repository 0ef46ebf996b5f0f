#pragma once

// Keywright adds or removes the "parcelvia" link scheme and the file manager's
// "Upload to Parcelvia" entry, on the desktop (desktop entries and the default
// link handler) and in the key store, and reports through its exit code. The
// flags are one decimal number:
//   1 add or repair the scheme, 4 remove it (only without 1),
//   2 add or repair the menu entry, 8 remove it (only without 2).

#include "DesktopEntries.h"
#include "KeyStore.h"

#include <optional>
#include <string>

namespace keywright {

enum Flags : long long {
    kAddScheme = 1,
    kAddMenu = 2,
    kRemoveScheme = 4,
    kRemoveMenu = 8,
};

enum ExitCode : int {
    kSucceeded = 1,
    kFailed = -1,  // also: no usable launcher beside Keywright (nothing changed)
    kNoOwnPath = 0,
};

// Leading blanks and a sign allowed, stops at the first other character; an
// empty or missing argument is 0.
long long ParseFlags(const char* argument);

// ownPath is Keywright's own file; the launcher must lie beside it.
int Run(long long flags, const std::optional<std::string>& ownPath, const pvplatform::KeyStore& store,
        const pvplatform::DesktopEntries& desktop);

}  // namespace keywright
