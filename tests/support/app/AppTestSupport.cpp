/*
 * Splits text into lines and queries files by path. FileExists() looks at a link itself, so a
 * dangling link exists, while FileMode() follows it and gives -1.
 */
#include "AppTestSupport.h"

#include <sys/stat.h>

#include <sstream>

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

int FileMode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return -1;
    }
    return static_cast<int>(st.st_mode & 07777);
}
