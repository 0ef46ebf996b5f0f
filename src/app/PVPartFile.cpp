/*
 * Opens part files so that a symbolic link at the path itself fails with ELOOP. The stream form
 * translates its mode into open flags, gets the descriptor from OpenPartFile and wraps it, leaving
 * errno for PartFileError to word.
 */
#include "PVPartFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <wx/intl.h>

#include <cerrno>
#include <cstring>
#include <string>

int OpenPartFile(const wxString& path, int flags, mode_t mode) {
    const std::string bytes(path.fn_str());
    return ::open(bytes.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

FILE* OpenPartStream(const wxString& path, const char* mode) {
    const std::string how(mode);
    int flags = O_RDONLY;
    if (how == "wb") {
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    } else if (how == "ab") {
        flags = O_WRONLY | O_CREAT | O_APPEND;
    } else if (how != "rb") {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = OpenPartFile(path, flags);
    if (fd < 0) {
        return nullptr;
    }
    FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr) {
        // close() may change errno, so the error of fdopen is saved across it for the caller.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

wxString PartFileError(const wxString& path, int error) {
    if (error == ELOOP) {
        return path + _(" is a symbolic link, not a part file: it is neither followed nor written through");
    }
    return path + ": " + wxString::FromUTF8(std::strerror(error));
}
