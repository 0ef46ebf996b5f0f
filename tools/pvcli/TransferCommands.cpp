/*
 * Carries out upload and download over the client library. An upload passes the local path and its
 * last component to the service and prints the id it gets back. A download turns a short source
 * into an address, writes the data to a temporary file beside the target, compares the size on
 * disk with the expected one and only then renames the file over the target. That order matters:
 * an early return before the rename leaves the target alone, and the destructor of the temporary
 * file clears up.
 */
#include "TransferCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pvcli {

namespace {

int Fail(CommandContext& context, int code, const std::string& message) {
    context.err << "error " << code << ": " << message << "\n";
    return 1;
}

int Fail(CommandContext& context, const libpvapi::ResultInfo& result) {
    return Fail(context, result.GetResult(), result.GetErrorText());
}

// A whole decimal number without sign; false for anything else.
bool ParseCount(const std::string& text, int64_t& value) {
    // 18 digits stay below the int64_t limit of about 9.2e18, so the conversion can't overflow.
    // The sum of two such numbers, at most about 2e18, fits as well, which the offset + length in
    // DownloadCommand relies on.
    if (text.empty() || text.size() > 18) {
        return false;
    }
    for (const char c : text) {
        // The cast is needed because isdigit is undefined for a negative char other than EOF.
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    // Written on success alone; after a false return the caller's variable holds what it held
    // before.
    value = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

// "a/b.txt" gives "b.txt", a path without a slash comes back whole, and one that ends in a slash
// gives an empty name.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int64_t SizeOfFile(FILE* file) {
    struct stat info {};
    // -1 stands for a size that can't be read. It equals no expected size, so the caller reports
    // it as an incomplete download.
    return fstat(fileno(file), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// A new file beside the target, made exclusively (never through a link), that takes the target's
// place only once the download is whole: a failed download leaves the target as it was.
class FileBeside {
public:
    explicit FileBeside(const std::string& target) : m_target(target) {
        // The folder part keeps its slash: "out/a.bin" gives the pattern "out/.a.bin.part-XXXXXX",
        // and a bare name uses the current directory. Being in the target's folder lets the later
        // rename stay within one directory.
        const std::size_t slash = target.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        std::string pattern = folder + "." + name + ".part-XXXXXX";
        // mkstemp writes the real name over the X's, so the pattern has to be a writable buffer
        // and holds the path afterwards.
        const int fd = mkstemp(pattern.data());
        if (fd < 0) {
            // The path stays empty here, so the destructor removes nothing. The caller notices the
            // failure by the null File().
            m_error = std::strerror(errno);
            return;
        }
        m_path = pattern;
        // mkstemp makes the file private; a download gets the modes any new file would.
        const mode_t mask = umask(0);
        // umask can't be read without being set: the call above sets 0 to learn the old value, and
        // this one puts it back.
        umask(mask);
        // With a mask of 022 this gives 0644.
        fchmod(fd, 0666 & ~mask);
        // On success the stream owns the descriptor and fclose closes both. On failure the
        // descriptor is still open and has to be closed by hand, after errno has been read, since
        // close may change it.
        m_file = fdopen(fd, "w+b");
        if (m_file == nullptr) {
            m_error = std::strerror(errno);
            close(fd);
        }
    }
    // After a successful Commit both members are empty and nothing happens. In the other cases it
    // closes what is still open and removes the temporary file.
    ~FileBeside() {
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
        if (!m_path.empty()) {
            unlink(m_path.c_str());
        }
    }
    // A copy would close the same stream and remove the same path a second time.
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    FILE* File() const { return m_file; }
    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }

    // Writes out and closes the file, then renames it over the target; false with the reason in
    // Error() when any step fails (the temporary file is then removed).
    bool Commit() {
        // The member is cleared first because fclose ends the stream even when it fails; the
        // destructor must not close it again. Commit needs an open stream and so can be called
        // once.
        FILE* file = m_file;
        m_file = nullptr;
        // The data is forced to disk before the rename, so that the target's name doesn't come to
        // stand for contents not yet stored. If the flush fails, fsync is skipped and errno keeps
        // the flush's reason.
        const bool written = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
        // Saved because the fclose below may change errno. The message uses this value when
        // writing failed and the newer one when only closing did.
        const int write_errno = errno;
        const bool closed = std::fclose(file) == 0;
        if (!written || !closed) {
            m_error = std::strerror(written ? errno : write_errno);
            return false;
        }
        // rename replaces an existing target in one step. If it fails, the path is still set and
        // the destructor removes the temporary file.
        if (rename(m_path.c_str(), m_target.c_str()) != 0) {
            m_error = std::strerror(errno);
            return false;
        }
        // The temporary name no longer exists, so the destructor must have nothing to remove.
        m_path.clear();
        return true;
    }

private:
    std::string m_target;
    std::string m_path;
    std::string m_error;
    FILE* m_file = nullptr;
};

}  // namespace

int UploadCommand(CommandContext& context, const std::vector<std::string>& args) {
    std::string path;
    std::string folder_id;
    std::string description;
    bool whole = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option that comes last has no value; it fails this test, and its leading dash then
        // sends it to the usage error.
        if ((arg == "--folder" || arg == "--description") && i + 1 < args.size()) {
            (arg == "--folder" ? folder_id : description) = args[++i];
        } else if (arg == "--whole") {
            whole = true;
        } else if (!arg.empty() && arg[0] != '-' && path.empty()) {
            // Takes the first bare argument; a second one ends in the usage error. A file whose
            // name begins with a dash can be given as "./-name".
            path = arg;
        } else {
            return Fail(context, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT,
                        "usage: upload FILE [--folder ID] [--description T] [--whole]");
        }
    }
    if (path.empty()) {
        return Fail(context, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT,
                    "usage: upload FILE [--folder ID] [--description T] [--whole]");
    }
    const std::string session = context.session();
    if (session.empty()) {
        return 1;
    }
    // The path names the file itself; the service is told only its last component.
    const libpvapi::ResultInfo result = context.api.UploadFile(
        session, BaseName(path), path, description, std::string(), folder_id, std::string(), std::string(),
        false, !whole, std::string(), 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (result.GetResult() != libpvapi::LIBPVAPI_OK) {
        return Fail(context, result);
    }
    // A success without an id counts as a failure, because the id is what the command promises to
    // print.
    if (result.GetID().empty()) {
        return Fail(context, libpvapi::LIBPVAPI_ERR_TRANSFER, "the service's reply holds no file id");
    }
    context.out << "file_id=" << result.GetID() << "\n";
    return 0;
}

int DownloadCommand(CommandContext& context, const std::vector<std::string>& args) {
    static const char* const kUsage = "usage: download ID_OR_URL -o FILE [--offset O --length N]";
    std::string source;
    std::string target;
    int64_t offset = 0;
    int64_t length = 0;
    bool has_offset = false;
    bool has_length = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-o" && i + 1 < args.size()) {
            target = args[++i];
        } else if (arg == "--offset" && i + 1 < args.size()) {
            has_offset = ParseCount(args[++i], offset);
            if (!has_offset) {
                return Fail(context, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT, "--offset takes a whole number");
            }
        } else if (arg == "--length" && i + 1 < args.size()) {
            // 0 is refused here, though not for the offset: the range below ends at offset +
            // length - 1, which for length 0 would lie before its start.
            has_length = ParseCount(args[++i], length) && length > 0;
            if (!has_length) {
                return Fail(context, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT, "--length takes a number above 0");
            }
        } else if (!arg.empty() && arg[0] != '-' && source.empty()) {
            source = arg;
        } else {
            return Fail(context, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT, kUsage);
        }
    }
    // Offset and length belong together; one without the other is refused.
    if (source.empty() || target.empty() || has_offset != has_length) {
        return Fail(context, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT, kUsage);
    }

    // A file id is resolved here, so that the size the service gives can be checked afterwards.
    std::string url = source;
    // -1 means that no size is known and the check after the download is skipped.
    int64_t expected = has_length ? length : -1;
    std::string session;
    const bool is_address = source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0;
    // A source of 6 or 8 characters that is not an address is looked up as an id, which needs a
    // login. Anything else goes on as it stands with an empty session, so an address needs neither
    // user nor password.
    if (!is_address && (source.size() == 6 || source.size() == 8)) {
        session = context.session();
        if (session.empty()) {
            return 1;
        }
        libpvapi::DownloadInfo info;
        const libpvapi::ResultInfo resolved =
            context.api.DownloadGetInfo(session, source, &info, std::string());
        if (resolved.GetResult() != libpvapi::LIBPVAPI_OK) {
            return Fail(context, resolved);
        }
        url = info.url;
        // A size of 0 is one the service did not announce: it checks nothing.
        if (!has_length) {
            expected = info.file_size > 0 ? info.file_size : -1;
        } else if (info.file_size > 0 && offset + length > info.file_size) {
            // With a file of 100 bytes, offset 90 and length 10 end exactly at 100 and pass, while
            // length 11 makes 101 and ends here.
            return Fail(context, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT,
                        "the range ends beyond the file's " + std::to_string(info.file_size) + " bytes");
        }
    }

    // Made after the arguments and the id have been checked, so a mistake there creates no file.
    FileBeside temporary(target);
    if (temporary.File() == nullptr) {
        return Fail(context, libpvapi::LIBPVAPI_ERR_FILE,
                    "can't make a temporary file beside " + target + ": " + temporary.Error());
    }
    // Both ends of the range are included: offset 100 and length 50 ask for bytes 100 through 149.
    const libpvapi::ByteRange range =
        has_length ? libpvapi::ByteRange::Through(offset, offset + length - 1) : libpvapi::ByteRange::Whole();
    const libpvapi::ResultInfo result =
        context.api.DownloadFile(session, temporary.Path(), url, false, range, nullptr, nullptr,
                                 std::string(), temporary.File(), false);
    if (result.GetResult() != libpvapi::LIBPVAPI_OK) {
        return Fail(context, result);
    }
    // The stream must still be open here, as the size is read through its descriptor; Commit
    // closes it later.
    const int64_t written = SizeOfFile(temporary.File());
    if (expected >= 0 && written != expected) {
        return Fail(context, libpvapi::LIBPVAPI_ERR_TRANSFER,
                    "received " + std::to_string(written) + " of " + std::to_string(expected) + " bytes");
    }
    if (!temporary.Commit()) {
        return Fail(context, libpvapi::LIBPVAPI_ERR_FILE, "can't write " + target + ": " + temporary.Error());
    }
    return 0;
}

}  // namespace pvcli
