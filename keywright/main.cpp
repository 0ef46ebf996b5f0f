// Keywright: writes or removes the link-scheme and context-menu entries in the
// user's desktop entries (XDG_DATA_HOME, XDG_CONFIG_HOME) and key store
// (PV_REGISTRY_ROOT chooses another store) and reports through its exit code:
// 1 done, 255 (-1) failed or no launcher beside it, 0 when its own path cannot
// be read. It shows and logs nothing.

#include "DesktopEntries.h"
#include "KeyStore.h"
#include "Keywright.h"
#include "Paths.h"

int main(int argc, char** argv) {
    const auto ownPath = pvplatform::OwnExecutablePath();
    const long long flags = keywright::ParseFlags(argc > 1 ? argv[1] : nullptr);
    const pvplatform::KeyStore store(pvplatform::KeyStore::DefaultRoot());
    const pvplatform::DesktopEntries desktop(pvplatform::DesktopFolders::ForUser());
    return keywright::Run(flags, ownPath, store, desktop);
}
