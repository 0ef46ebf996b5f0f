#include "PVJoinParts.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "PVLocalNames.h"
#include "PVPartFile.h"
#include "PVPartSizeRecord.h"

namespace {

// Free names tried before a join gives up renaming.
constexpr int kMostNameTries = 100;

std::string Bytes(const wxString& text) {
    return std::string(text.fn_str());
}

wxString ErrorText(int error) {
    return wxString::FromUTF8(std::strerror(error));
}

// -1 when the file is not there.
int64_t LengthOf(const wxString& path) {
    struct stat info {};
    if (stat(Bytes(path).c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return close(fd) == 0;
    }

private:
    int m_fd;
};

// Appends the whole input to the output; false with errno set on failure.
bool AppendAll(int in, int out, uint64_t length, uint64_t& copied) {
    copied = 0;
    bool kernelCopy = true;
    std::vector<char> buffer;
    while (copied < length) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(length - copied, 1u << 30));
        ssize_t done = -1;
        if (kernelCopy) {
            done = copy_file_range(in, nullptr, out, nullptr, want, 0);
            if (done < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else {
            buffer.resize(1 << 20);
            const ssize_t got = read(in, buffer.data(), std::min(want, buffer.size()));
            if (got <= 0) {
                done = got;
            } else {
                ssize_t written = 0;
                while (written < got) {
                    const ssize_t now =
                        write(out, buffer.data() + written, static_cast<size_t>(got - written));
                    if (now <= 0) {
                        if (now == 0) {
                            errno = ENOSPC;
                        }
                        return false;
                    }
                    written += now;
                }
                done = got;
            }
        }
        if (done < 0) {
            return false;
        }
        if (done == 0) {
            errno = ENODATA;  // the input ended early
            return false;
        }
        copied += static_cast<uint64_t>(done);
    }
    return true;
}

// Renames without replacing; EEXIST when the name is taken. Where the file
// system cannot refuse to replace, a hard link does it (link + unlink).
int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef SYS_renameat2
    if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1u /* RENAME_NOREPLACE */) ==
        0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
#endif
    if (link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    unlink(from.c_str());
    return 0;
}

bool SyncFolderOf(const wxString& path) {
    const int slash = path.Find('/', true);
    const wxString folder =
        slash == wxNOT_FOUND ? wxString(".") : (slash == 0 ? wxString("/") : path.Left(slash));
    Fd fd(open(Bytes(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && fsync(fd.get()) == 0;
}

// The bytes of `text` from `from` on in UTF-8; nullopt when a character has
// no UTF-8 form.
std::optional<size_t> Utf8Bytes(const wxString& text, size_t from) {
    size_t bytes = 0;
    const wxStringCharType* const chars = text.wx_str();
    for (size_t i = from; i < text.length(); ++i) {
        const auto c = static_cast<uint32_t>(chars[i]);
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return std::nullopt;
        } else if (c < 0x10000) {
            bytes += 3;
        } else if (c <= 0x10FFFF) {
            bytes += 4;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

}  // namespace

wxString PartFilePath(const wxString& target, const wxString& id, int index) {
    // A part's name is longer than its file's: a file name near the longest a
    // folder entry may have is cut so that its parts can still be made.
    constexpr size_t kMostNameBytes = 255;
    // Most names fit as they are: the path is then made without converting
    // it (every transfer looks for its parts this way).
    const size_t nameAt = static_cast<size_t>(target.Find('/', true) + 1);
    const std::optional<size_t> nameBytes = Utf8Bytes(target, nameAt);
    const std::optional<size_t> idBytes = Utf8Bytes(id, 0);
    const wxString digits(std::to_string(index));
    if (nameBytes && idBytes && *nameBytes + *idBytes + digits.length() + 6 <= kMostNameBytes) {
        wxString path;
        path.reserve(target.length() + id.length() + digits.length() + 6);
        path << target << wxS('.') << id << wxS(".part") << digits;
        return path;
    }
    const std::string suffix(wxString::Format(".%s.part%i", id, index).utf8_str());
    std::string name(target.Mid(nameAt).utf8_str());
    const size_t room = kMostNameBytes - std::min(kMostNameBytes, suffix.size());
    if (name.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    return target.Left(nameAt) + wxString::FromUTF8(name.data(), name.size()) +
           wxString::FromUTF8(suffix.data(), suffix.size());
}

bool RemoveFileWithRetries(const wxString& path, int tries, int seconds) {
    for (int i = 0; i < tries; ++i) {
        if (unlink(Bytes(path).c_str()) == 0 || errno == ENOENT) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
    return false;
}

PVJoinResult JoinParts(const PVJoinRequest& request) {
    PVJoinResult result;
    result.path = request.target;
    const int last = static_cast<int>(request.lengths.size()) - 1;
    if (last < 0 || !IsPlainId(request.id)) {
        result.log = "CRITICAL: the parts of " + request.target + " cannot be named.\n";
        return result;
    }
    result.log = wxString::Format("Joining: %s (%i threads)\n", request.target, last + 1);
    auto step = [&](const char* name) {
        if (request.onStep) {
            request.onStep(name);
        }
    };
    auto fail = [&](PVJoinOutcome outcome, const wxString& text) {
        result.outcome = outcome;
        result.log += "CRITICAL: " + text + " The parts are kept.\n";
        return result;
    };

    uint64_t total = 0;
    for (const uint64_t length : request.lengths) {
        total += length;
    }
    const wxString part0 = PartFilePath(request.target, request.id, 0);
    // Part 0 becomes the file: it is opened (never through a link) before anything else, and its
    // length is the opened file's.
    Fd out(OpenPartFile(part0, O_WRONLY));
    if (out.get() < 0) {
        const int error = errno;
        return error == ENOENT
                   ? fail(PVJoinOutcome::MissingPart, "Missing part file " + part0 + ".")
                   : fail(PVJoinOutcome::WriteFailed, "Cannot open " + PartFileError(part0, error) + ".");
    }
    struct stat opened {};
    if (fstat(out.get(), &opened) != 0) {
        return fail(PVJoinOutcome::WriteFailed, "Cannot open " + PartFileError(part0, errno) + ".");
    }
    const int64_t have0 = static_cast<int64_t>(opened.st_size);
    // A join that was cut off after appending everything only has to end.
    const bool alreadyWhole = last > 0 && static_cast<uint64_t>(have0) == total;
    if (!alreadyWhole) {
        for (int n = 1; n <= last; ++n) {
            const wxString part = PartFilePath(request.target, request.id, n);
            const int64_t have = LengthOf(part);
            if (have < 0) {
                return fail(PVJoinOutcome::MissingPart, "Missing part file " + part + ".");
            }
            if (static_cast<uint64_t>(have) != request.lengths[static_cast<size_t>(n)]) {
                return fail(PVJoinOutcome::WrongPartLength,
                            wxString::Format("Part file %s has %lli bytes instead of %llu.", part,
                                             static_cast<long long>(have),
                                             static_cast<unsigned long long>(request.lengths[n])));
            }
        }
        if (static_cast<uint64_t>(have0) < request.lengths[0] ||
            (last == 0 && static_cast<uint64_t>(have0) != request.lengths[0])) {
            return fail(PVJoinOutcome::WrongPartLength,
                        wxString::Format("Part file %s has %lli bytes instead of %llu.", part0,
                                         static_cast<long long>(have0),
                                         static_cast<unsigned long long>(request.lengths[0])));
        }
        if (static_cast<uint64_t>(have0) > request.lengths[0]) {
            // Bytes of an earlier, cut-off join: take them off again.
            if (ftruncate(out.get(), static_cast<off_t>(request.lengths[0])) != 0) {
                return fail(PVJoinOutcome::WriteFailed,
                            "Cannot cut " + part0 + ": " + ErrorText(errno) + ".");
            }
            result.log += wxString::Format("Cut %s back to %llu bytes.\n", part0,
                                           static_cast<unsigned long long>(request.lengths[0]));
        }
        if (lseek(out.get(), 0, SEEK_END) < 0) {
            return fail(PVJoinOutcome::WriteFailed,
                        "Cannot seek in " + part0 + ": " + ErrorText(errno) + ".");
        }
        for (int n = 1; n <= last; ++n) {
            const wxString part = PartFilePath(request.target, request.id, n);
            result.log += "Merging: " + part + "\n";
            Fd in(OpenPartFile(part, O_RDONLY));
            if (in.get() < 0) {
                return fail(PVJoinOutcome::ReadFailed, "Cannot open " + PartFileError(part, errno) + ".");
            }
            uint64_t copied = 0;
            if (!AppendAll(in.get(), out.get(), request.lengths[static_cast<size_t>(n)], copied)) {
                const int error = errno;
                // What was appended of this part is taken off again.
                const bool undone = ftruncate(out.get(), static_cast<off_t>(lseek(out.get(), 0, SEEK_END) -
                                                                            static_cast<off_t>(copied))) == 0;
                static_cast<void>(undone);
                return fail(error == ENODATA ? PVJoinOutcome::ReadFailed : PVJoinOutcome::WriteFailed,
                            "Cannot append " + part + ": " + ErrorText(error) + ".");
            }
            result.log += wxString::Format("Merged %llu bytes.\n", static_cast<unsigned long long>(copied));
            step("appended");
        }
        if (fsync(out.get()) != 0) {
            return fail(PVJoinOutcome::SyncFailed, "Cannot sync " + part0 + ": " + ErrorText(errno) + ".");
        }
        if (!out.Close()) {
            return fail(PVJoinOutcome::WriteFailed, "Cannot close " + part0 + ": " + ErrorText(errno) + ".");
        }
        step("synced");
    }
    if (static_cast<uint64_t>(LengthOf(part0)) != total) {
        return fail(PVJoinOutcome::WrongPartLength,
                    wxString::Format("The joined file has %lli bytes instead of %llu.",
                                     static_cast<long long>(LengthOf(part0)),
                                     static_cast<unsigned long long>(total)));
    }
    result.log +=
        wxString::Format("Total size of joined files: %llu\n", static_cast<unsigned long long>(total));
    for (int n = 1; n <= last; ++n) {
        const wxString part = PartFilePath(request.target, request.id, n);
        if (RemoveFileWithRetries(part, 3, 5)) {
            result.log += "Deleted: " + part + "\n";
            step("deleted");
        } else {
            // The file is whole; a part left behind only takes space.
            result.log += "Failed to delete " + part + "\n";
        }
    }
    step("renaming");
    // The name is still the file that was opened (no link put in its place meanwhile).
    struct stat named {};
    if (lstat(Bytes(part0).c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        return fail(PVJoinOutcome::RenameFailed,
                    "Cannot rename " + part0 + ": it is no longer the part file that was joined.");
    }
    wxString path = request.finalPath.empty() ? request.target : request.finalPath;
    if (!request.finalPath.empty() && !request.overwrite) {
        const int error = RenameNoReplace(Bytes(part0), Bytes(path));
        if (error == EEXIST) {
            // The name was chosen and recorded on the main thread: only
            // there can another one be chosen and recorded before the rename.
            result.outcome = PVJoinOutcome::NameTaken;
            result.path = path;
            result.log += path + " was made meanwhile: the joined file stays " + part0 +
                          " until another name is chosen.\n";
            return result;
        }
        if (error != 0) {
            return fail(PVJoinOutcome::RenameFailed,
                        "Cannot rename " + part0 + " to " + path + ": " + ErrorText(error) + ".");
        }
    } else if (request.overwrite) {
        if (rename(Bytes(part0).c_str(), Bytes(path).c_str()) != 0) {
            return fail(PVJoinOutcome::RenameFailed,
                        "Cannot rename " + part0 + " to " + path + ": " + ErrorText(errno) + ".");
        }
    } else {
        // A name taken between the search and the rename (or one the search
        // cannot see as taken) moves the search on to the next number.
        int next = 1;
        for (int tries = 0;; ++tries) {
            const int error = RenameNoReplace(Bytes(part0), Bytes(path));
            if (error == 0) {
                break;
            }
            if (error != EEXIST || tries == kMostNameTries) {
                return fail(PVJoinOutcome::RenameFailed,
                            "Cannot rename " + part0 + " to " + path + ": " + ErrorText(error) + ".");
            }
            int taken = next;
            int searchError = 0;
            const wxString free = FreeNameFor(request.target, next, &taken, &searchError);
            if (free.empty()) {
                return fail(PVJoinOutcome::RenameFailed,
                            "Cannot rename " + part0 + " to " + path + ": " + ErrorText(searchError) + ".");
            }
            path = free;
            next = taken + 1;
        }
    }
    // The parts are the file now: the record of the size they were made for
    // goes with them (a join that fails keeps it with the parts).
    RemovePartSizeRecord(PartSizeRecordPath(request.target, request.id));
    SyncFolderOf(path);
    step("renamed");
    result.log += "Renamed \"" + part0 + "\" to \"" + path + "\".\n";
    result.path = path;
    result.outcome = PVJoinOutcome::Joined;
    return result;
}
