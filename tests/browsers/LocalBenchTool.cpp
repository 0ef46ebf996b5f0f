// For bench/local-bench.sh: lists a folder as the local browser does, or
// counts a tree as the folder dialogs do, and prints what it found.
//   pv_local_bench list FOLDER      pv_local_bench scan FOLDER

#include <wx/init.h>

#include <cstdio>
#include <cstring>

#include "PVDirScanTraverser.h"
#include "PVLocalFileOperations.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "list") != 0 && std::strcmp(argv[1], "scan") != 0)) {
        std::fprintf(stderr, "usage: pv_local_bench list|scan FOLDER\n");
        return 2;
    }
    wxInitializer initializer;
    const wxString folder = wxString::FromUTF8(argv[2]);
    if (std::strcmp(argv[1], "list") == 0) {
        const auto listing = PVLocalFileOperations::ListFolder(folder + "/");
        std::printf("rows=%zu\n", listing.entries.size());
        return listing.opened ? 0 : 1;
    }
    PVDirScanTraverser scan(nullptr, 0, 0, 0);
    const bool opened = scan.Scan(folder, false);
    std::printf("files=%ld folders=%ld bytes=%llu\n", scan.GetFileCount(), scan.GetFolderCount(),
                static_cast<unsigned long long>(scan.GetTotalSize()));
    return opened ? 0 : 1;
}
