#pragma once

// The part files of a download ("name.ID.partN") lie beside it under names
// that anyone who may write to the folder can foresee. A symbolic link put at
// one must never lead a write, or a read, to another file: every open of a
// part file (writing, resuming, joining) goes through here, and a link is
// refused, not followed.

#include <wx/string.h>

#include <sys/types.h>

#include <cstdio>

// open(2) of the part file with `flags` (O_NOFOLLOW and O_CLOEXEC added),
// made with `mode` (less the umask) where O_CREAT asks for it; -1 with errno
// set when it cannot be opened (ELOOP for a symbolic link).
int OpenPartFile(const wxString& path, int flags, mode_t mode = 0666);

// The same as a stream: "rb", "wb" (made or emptied) or "ab" (made, written
// at its end); null with errno set.
FILE* OpenPartStream(const wxString& path, const char* mode);

// Why the part file could not be opened, from the errno of the failure.
wxString PartFileError(const wxString& path, int error);
