// Stands in for pvgui_app in the launcher tests: writes its working folder and
// then its arguments (its own name included), each ended by a NUL byte, to the
// file named by PV_STUB_RECORD, and exits with 0.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* record = getenv("PV_STUB_RECORD");
    if (record == nullptr) {
        return 3;
    }
    FILE* out = fopen(record, "wb");
    if (out == nullptr) {
        return 4;
    }
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        cwd[0] = '\0';
    }
    fwrite(cwd, 1, strlen(cwd) + 1, out);
    for (int i = 0; i < argc; ++i) {
        fwrite(argv[i], 1, strlen(argv[i]) + 1, out);
    }
    fclose(out);
    return 0;
}
