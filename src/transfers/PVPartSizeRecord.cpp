/*
 * Keeps one decimal number, the size a set of part files was made for, in a small file beside
 * them. The path is made from part 0's path. Writing stores the digits and a line end; reading
 * takes in little more than one record and passes it through the strict parser, so text in another
 * form gives no size.
 */
#include "PVPartSizeRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "PVJoinParts.h"

namespace {

// The longest record: 20 digits and a line end.
constexpr size_t kMostRecordBytes = 21;

std::string Bytes(const wxString& path) {
    return std::string(path.fn_str());
}

}  // namespace

wxString PartSizeRecordPath(const wxString& target, const wxString& id) {
    // Part 0's name with "size" for "part0": the name is cut as the parts'
    // names are, so that the record always sits beside them.
    const wxString part0 = PartFilePath(target, id, 0);
    // Drops the five characters of "part0": "a.zip.7.part0" becomes "a.zip.7.size".
    return part0.Left(part0.length() - 5) + "size";
}

bool ParsePartSizeRecord(const std::string& text, uint64_t& size) {
    size = 0;
    size_t digits = text.size();
    if (digits > 0 && text[digits - 1] == '\n') {
        --digits;
    }
    if (digits == 0 || digits > 20) {
        return false;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < digits; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before the multiplication, as unsigned overflow wraps unseen: after
        // 1844674407370955161 a digit 5 still fits, a 6 is refused.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    size = value;
    return true;
}

std::optional<uint64_t> ReadPartSizeRecord(const wxString& path) {
    // A link is not followed, and a pipe at this path cannot block the open; the regular-file test
    // below then turns it away.
    const int fd = ::open(Bytes(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    // One byte more than the longest record, so that a longer file shows itself by filling it.
    std::string text(kMostRecordBytes + 1, '\0');
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        got = ::read(fd, text.data(), text.size());
    }
    ::close(fd);
    uint64_t size = 0;
    if (got < 0 || static_cast<size_t>(got) > kMostRecordBytes) {
        return std::nullopt;
    }
    text.resize(static_cast<size_t>(got));
    if (!ParsePartSizeRecord(text, size)) {
        return std::nullopt;
    }
    return size;
}

bool PartSizeRecordExists(const wxString& path) {
    struct stat info {};
    // A link counts itself, even when its target is gone.
    return ::lstat(Bytes(path).c_str(), &info) == 0;
}

bool WritePartSizeRecord(const wxString& path, uint64_t size) {
    const int fd = ::open(Bytes(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return false;
    }
    const std::string text = std::to_string(size) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Closes even after a short write; a failure reported only at the close counts too.
    return ::close(fd) == 0 && written;
}

void RemovePartSizeRecord(const wxString& path) {
    ::unlink(Bytes(path).c_str());
}
