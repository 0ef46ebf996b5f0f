// Test helper: writes its arguments (without its own name), each ended by a
// NUL byte, to the file named by PV_ARGV_RECORD, and exits with their count.

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* record = getenv("PV_ARGV_RECORD");
    if (record) {
        if (FILE* out = fopen(record, "wb")) {
            for (int i = 1; i < argc; ++i) {
                fwrite(argv[i], 1, strlen(argv[i]) + 1, out);
            }
            fclose(out);
        }
    }
    return argc - 1;
}
