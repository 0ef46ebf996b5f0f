/*
 * Stores file contents as immutable bodies in memory, on disk or as generated zeros, and provides
 * the writers that build the disk ones. A BodyWriter owns an open file and a count of its valid
 * bytes, and Seal hands both to a DiskBody that readers share. A BodyStream writes through its own
 * descriptor without touching that count, so its bytes must be flushed and then counted with
 * CountUpTo before sealing. DataFolder makes the directory for such files when its path is first
 * asked for.
 */
#include "FileBody.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace pvlocal {

namespace {

class MemoryBody : public FileBody {
public:
    explicit MemoryBody(std::string bytes) : m_bytes(std::move(bytes)) {}
    uint64_t size() const override { return m_bytes.size(); }
    size_t Read(uint64_t offset, char* out, size_t count) const override {
        // Returning early at or past the end also keeps the subtraction below from wrapping
        // around.
        if (offset >= m_bytes.size()) {
            return 0;
        }
        const size_t n = std::min<uint64_t>(count, m_bytes.size() - offset);
        std::memcpy(out, m_bytes.data() + offset, n);
        return n;
    }
    const std::string* Memory() const override { return &m_bytes; }

private:
    std::string m_bytes;
};

// A sealed file of the data folder; it is removed when the last holder (the
// stored file, a reply being sent) lets go of it, unless the folder is kept.
class DiskBody : public FileBody {
public:
    DiskBody(std::string path, int fd, uint64_t size, bool kept)
        : m_path(std::move(path)), m_fd(fd), m_size(size), m_kept(kept) {}
    ~DiskBody() override {
        ::close(m_fd);
        if (!m_kept) {
            ::unlink(m_path.c_str());
        }
    }
    uint64_t size() const override { return m_size; }
    std::string DiskPath() const override { return m_path; }
    // pread takes an explicit offset and leaves the descriptor's position alone, so several
    // replies can read one body at once. A count below the one asked for means the end of the file
    // or a read error.
    size_t Read(uint64_t offset, char* out, size_t count) const override {
        if (offset >= m_size) {
            return 0;
        }
        size_t done = 0;
        const size_t wanted = std::min<uint64_t>(count, m_size - offset);
        while (done < wanted) {
            const ssize_t n = ::pread(m_fd, out + done, wanted - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        return done;
    }

private:
    std::string m_path;
    int m_fd;
    uint64_t m_size;
    bool m_kept;
};

// A descriptor of the regular file at `path` and its size; -1 when it cannot be opened.
int OpenRegularFile(const std::string& path, int flags, uint64_t& size) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    // Opening a directory read-only succeeds, so the type has to be checked as well. Asking the
    // descriptor rather than the path makes sure that the answer is about the file actually
    // opened.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(info.st_size);
    return fd;
}

// Supplies zeros of any length without storing them, so a huge file costs neither memory nor disk
// space.
class ZeroBody : public FileBody {
public:
    explicit ZeroBody(uint64_t size) : m_size(size) {}
    uint64_t size() const override { return m_size; }
    size_t Read(uint64_t offset, char* out, size_t count) const override {
        if (offset >= m_size) {
            return 0;
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, m_size - offset));
        std::memset(out, 0, n);
        return n;
    }

private:
    uint64_t m_size;
};

}  // namespace

std::shared_ptr<const FileBody> FileBody::Zeros(uint64_t size) {
    return std::make_shared<ZeroBody>(size);
}

// The body is marked as kept, so the file outlives its last holder.
std::shared_ptr<const FileBody> FileBody::OpenKept(const std::string& path) {
    uint64_t size = 0;
    const int fd = OpenRegularFile(path, O_RDONLY, size);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_shared<const DiskBody>(path, fd, size, true);
}

std::string FileBody::ReadText(uint64_t offset, uint64_t length) const {
    if (offset >= size()) {
        return {};
    }
    std::string text(static_cast<size_t>(std::min(length, size() - offset)), '\0');
    // The string is sized for the bytes that should be there, then shrunk to what Read delivered,
    // so a short read leaves no padding of zero bytes.
    text.resize(Read(offset, text.data(), text.size()));
    return text;
}

std::shared_ptr<const FileBody> FileBody::InMemory(std::string bytes) {
    return std::make_shared<const MemoryBody>(std::move(bytes));
}

BodyWriter::BodyWriter(const std::string& folder, bool kept) : m_kept(kept) {
    std::string pattern = folder + "/body-XXXXXX";
    // mkostemp replaces the X characters in the string itself, so `pattern` holds the real file
    // name afterwards.
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
        throw std::runtime_error("cannot make a file in " + folder + ": " + std::strerror(errno));
    }
    m_path = pattern;
}

std::unique_ptr<BodyWriter> BodyWriter::OpenKept(const std::string& path) {
    uint64_t size = 0;
    const int fd = OpenRegularFile(path, O_RDWR, size);
    if (fd < 0) {
        return nullptr;
    }
    auto writer = std::make_unique<BodyWriter>(Opened{});
    writer->m_path = path;
    writer->m_fd = fd;
    // Starting from the existing size lets writing go on at the end of what the file already
    // holds.
    writer->m_size = size;
    writer->m_kept = true;
    return writer;
}

BodyWriter::~BodyWriter() {
    // A negative descriptor means that Seal has passed the file on, and the body now decides when
    // it is closed and removed.
    if (m_fd >= 0) {
        ::close(m_fd);
        if (!m_kept) {
            ::unlink(m_path.c_str());
        }
    }
}

// An offset beyond the counted size is refused, so this method leaves no gaps. Overlap is allowed:
// 20 bytes at offset 90 of a 100-byte file make it 110. If a write fails midway, m_size stays
// unchanged although some bytes may have reached the disk.
bool BodyWriter::WriteAt(uint64_t offset, const char* data, size_t count) {
    if (m_fd < 0 || offset > m_size) {
        return false;
    }
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(m_fd, data + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    m_size = std::max<uint64_t>(m_size, offset + count);
    return true;
}

// Copies the first `count` bytes of the source. Unlike WriteAt, a failure can leave m_size raised
// by the part already copied.
bool BodyWriter::CopyAt(uint64_t offset, const BodyWriter& source, uint64_t count) {
    if (m_fd < 0 || source.m_fd < 0 || offset > m_size || count > source.m_size) {
        return false;
    }
    // In the kernel when it can; else through a slice of memory.
    uint64_t done = 0;
    while (done < count) {
        loff_t from = static_cast<loff_t>(done);
        loff_t to = static_cast<loff_t>(offset + done);
        const ssize_t n =
            ::copy_file_range(source.m_fd, &from, m_fd, &to, static_cast<size_t>(count - done), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // An error or a zero result is not final here: the loop below takes over from `done`, for
        // instance where the file system does not support the kernel copy.
        if (n <= 0) {
            break;
        }
        done += static_cast<uint64_t>(n);
        m_size = std::max<uint64_t>(m_size, offset + done);
    }
    std::vector<char> slice(static_cast<size_t>(std::min<uint64_t>(count - done, 1 << 20)));
    while (done < count) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(slice.size(), count - done));
        const ssize_t n = ::pread(source.m_fd, slice.data(), want, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || !WriteAt(offset + done, slice.data(), static_cast<size_t>(n))) {
            return false;
        }
        done += static_cast<uint64_t>(n);
    }
    return true;
}

// Takes in bytes that a BodyStream has written, which m_size does not know of. The size only
// grows, and the file itself is not checked.
void BodyWriter::CountUpTo(uint64_t end) {
    m_size = std::max(m_size, end);
}

// Cuts off whatever lies on disk beyond m_size, such as the remains of a failed write or stream
// bytes that were never counted.
bool BodyWriter::DropUncounted() {
    return Truncate(m_size);
}

// A size above the present one lengthens the file with zero bytes. m_size changes only when the
// call succeeds.
bool BodyWriter::Truncate(uint64_t size) {
    if (m_fd < 0 || ::ftruncate(m_fd, static_cast<off_t>(size)) != 0) {
        return false;
    }
    m_size = size;
    return true;
}

FileBytes BodyWriter::Seal() {
    if (m_fd < 0) {
        return FileBody::InMemory(std::string());
    }
    auto body = std::make_shared<const DiskBody>(m_path, m_fd, m_size, m_kept);
    // The body owns the descriptor from here on; leaving it set would make the destructor close
    // it, and remove a file that is not kept. A second Seal finds -1 and returns an empty body.
    m_fd = -1;
    m_path.clear();
    m_size = 0;
    return body;
}

namespace {

constexpr size_t kStreamSlice = 1 << 20;

}  // namespace

// Duplicating the descriptor lets the stream outlive the writer or its sealing. Both descriptors
// refer to the same open file, but positioned writes keep them from disturbing each other.
BodyStream::BodyStream(const BodyWriter& file, uint64_t offset, uint64_t keep)
    : m_fd(file.m_fd >= 0 ? ::fcntl(file.m_fd, F_DUPFD_CLOEXEC, 0) : -1), m_offset(offset), m_keep(keep) {
    if (m_fd < 0) {
        throw std::runtime_error(std::string("cannot write into the body: ") + std::strerror(errno));
    }
    m_slice.reserve(static_cast<size_t>(std::min<uint64_t>(keep, kStreamSlice)));
}

BodyStream::~BodyStream() {
    ::close(m_fd);
}

bool BodyStream::Write(const char* data, size_t count) {
    const uint64_t kept_before = Kept();
    m_received += count;
    // Only the growth of Kept() is stored from this piece; bytes beyond it count as received and
    // are dropped, and the call still succeeds.
    size_t wanted = static_cast<size_t>(Kept() - kept_before);
    while (wanted > 0) {
        const size_t room = std::max(m_slice.capacity(), kStreamSlice) - m_slice.size();
        const size_t n = std::min(wanted, room);
        m_slice.append(data, n);
        data += n;
        wanted -= n;
        // Flushes only when more bytes wait for room, so a full or partly filled slice stays in
        // memory after the call. With a 1 MiB slice, writing 1.5 MiB into an empty one puts 1 MiB
        // on disk and leaves the rest for a later Flush.
        if (wanted > 0 && !Flush()) {
            return false;
        }
    }
    return true;
}

bool BodyStream::Flush() {
    size_t done = 0;
    while (done < m_slice.size()) {
        const ssize_t n =
            ::pwrite(m_fd, m_slice.data() + done, m_slice.size() - done, static_cast<off_t>(m_offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // The offset and slice change only after everything is written, so a repeated Flush after a
    // failure writes the same bytes to the same place.
    m_offset += m_slice.size();
    m_slice.clear();
    return true;
}

DataFolder::~DataFolder() {
    if (m_temporary) {
        std::error_code ignored;
        // Passing an error code keeps remove_all from throwing for file system errors inside a
        // destructor.
        std::filesystem::remove_all(m_path, ignored);
    }
}

// Nothing on disk is touched yet; clearing m_ready makes the next Path() create the folder if
// needed.
void DataFolder::Use(const std::string& path) {
    m_path = path;
    m_temporary = false;
    m_ready = false;
}

const std::string& DataFolder::Path() {
    if (m_ready) {
        return m_path;
    }
    if (m_path.empty()) {
        const char* base = std::getenv("TMPDIR");
        // A relative TMPDIR is ignored in favour of /tmp, so the path does not depend on the
        // working directory.
        std::string pattern =
            std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/pv-localservice-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error(std::string("cannot make a data folder: ") + std::strerror(errno));
        }
        m_path = pattern;
        m_temporary = true;
    } else {
        std::error_code error;
        std::filesystem::create_directories(m_path, error);
        if (error) {
            throw std::runtime_error("cannot make the data folder " + m_path + ": " + error.message());
        }
        ::chmod(m_path.c_str(), 0700);
    }
    // Set last, so that after an exception the next call tries again.
    m_ready = true;
    return m_path;
}

}  // namespace pvlocal
