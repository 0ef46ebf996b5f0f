#include "PVDebugLog.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const void* DefaultThreadTag() {
    return reinterpret_cast<const void*>(pthread_self());
}

std::string FormatV(const char* format, va_list args) {
    if (format == nullptr) {
        return std::string();
    }
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) {
        return std::string();
    }
    if (static_cast<std::size_t>(needed) < sizeof small) {
        return std::string(small, static_cast<std::size_t>(needed));
    }
    std::vector<char> big(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return std::string(big.data(), static_cast<std::size_t>(needed));
}

// Writes the parts in order, in one write when the file takes them whole.
bool WriteParts(int fd, iovec* parts, int count) {
    while (count > 0) {
        if (parts->iov_len == 0) {
            ++parts;
            --count;
            continue;
        }
        const ssize_t written = ::writev(fd, parts, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        auto done = static_cast<std::size_t>(written);
        while (count > 0 && done >= parts->iov_len) {
            done -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + done;
            parts->iov_len -= done;
        }
    }
    return true;
}

iovec Part(const char* data, std::size_t length) {
    return {const_cast<char*>(data), length};
}

// How often the crash path asks for the lock: a thread holding it lets go
// within one entry's write, but one that never goes on (the failing thread
// interrupted it) must not hold up the crash report.
constexpr int kCrashPathLockTries = 100;

}  // namespace

PVDebugLog::PVDebugLog(ThreadTagFunction threadTag) : m_threadTag(threadTag ? threadTag : DefaultThreadTag) {}

PVDebugLog::~PVDebugLog() {
    Close();
}

bool PVDebugLog::Open(const std::string& path, std::string* error) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto fail = [&](const char* what) {
        if (error != nullptr) {
            *error = std::string(what) + ": " + std::strerror(errno);
        }
        return false;
    };
    // O_NONBLOCK keeps a FIFO planted under the log's name from blocking the open.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        return fail("cannot open the log");
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return fail("the log is not a regular file");
    }
    // Another instance writing into this very file keeps it locked: never empty its log.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return fail("the log is in use by another process");
    }
    if (::ftruncate(fd, 0) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return fail("cannot empty the log");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int old = m_fd.exchange(fd);
    if (old >= 0) {
        ::close(old);
    }
    return true;
}

void PVDebugLog::Close() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    WriteGathered();
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void PVDebugLog::CloseWithoutLock() {
    const auto lock = LockOnCrashPath();
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) {
        WriteOnCrashPath(fd, lock.owns_lock(), nullptr, 0);
        ::fsync(fd);
        ::close(fd);
    }
}

const std::string& PVDebugLog::MakePrefix(bool open) const {
    const auto now = static_cast<int>(std::time(nullptr));
    const void* const tag = m_threadTag();
    // The same within a second from one thread: made again only then.
    if (now != m_prefixTime || tag != m_prefixTag || open != m_prefixOpen || m_prefix.empty()) {
        char prefix[96];
        std::snprintf(prefix, sizeof prefix, open ? "%i (%8p): " : "%i (%8p) (NO FP): ", now, tag);
        m_prefix = prefix;
        m_prefixTime = now;
        m_prefixTag = tag;
        m_prefixOpen = open;
    }
    return m_prefix;
}

void PVDebugLog::AppendPending(std::initializer_list<std::string_view> parts) {
    if (m_pendingTruncated) {
        return;
    }
    std::size_t length = 0;
    for (const std::string_view part : parts) {
        length += part.size();
    }
    if (m_pending.size() + length > kMaxPendingText) {
        m_pending += kPendingTruncatedNote;
        m_pendingTruncated = true;
        return;
    }
    for (const std::string_view part : parts) {
        m_pending += part;
    }
}

void PVDebugLog::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VPrintf(format, args);
    va_end(args);
}

void PVDebugLog::VPrintf(const char* format, va_list args) {
    // A text written through "%s" alone (every line of text is) is used as it
    // is: formatting it measures and copies it twice, which for a long text
    // costs far more than writing it.
    const char* text = nullptr;
    std::string formatted;
    if (format != nullptr && std::strcmp(format, "%s") == 0) {
        va_list copy;
        va_copy(copy, args);
        text = va_arg(copy, const char*);
        va_end(copy);
    }
    std::size_t length = 0;
    if (text != nullptr) {
        length = std::strlen(text);
    } else {
        formatted = FormatV(format, args);
        text = formatted.c_str();
        length = formatted.size();
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const int fd = m_fd.load();
    if (fd < 0) {
        AppendPending({MakePrefix(false), {text, length}});
        return;
    }
    std::string withPending;
    const std::string* head = &MakePrefix(true);
    if (!m_pending.empty()) {
        withPending = *head;
        withPending += m_pending;
        withPending += '\n';
        m_pending.clear();
        m_pendingTruncated = false;
        head = &withPending;
    }
    if (GathersHere() && Gather(*head, text, length)) {
        return;
    }
    // The prefix and the text go out in one write, the text not copied.
    WriteEntry(fd, *head, text, length);
}

void PVDebugLog::WriteEntry(int fd, const std::string& head, const char* text, std::size_t length) {
    // Taken before the write: the crash path, should it interrupt the write,
    // does not write them again.
    const std::size_t kept = m_gatheredLength.exchange(0);
    iovec parts[3] = {Part(m_gathered.get(), kept), Part(head.data(), head.size()), Part(text, length)};
    if (WriteParts(fd, parts, 3)) {
        return;
    }
    // The file is unusable (disk full, say): what was to be written stays in
    // memory, as later entries do.
    DropFile(fd);
    AppendPending({{m_gathered.get(), kept}, head, {text, length}});
}

void PVDebugLog::DropFile(int fd) {
    int expected = fd;
    if (m_fd.compare_exchange_strong(expected, -1)) {
        ::close(fd);
    }
}

void PVDebugLog::WriteDirect(const char* text) {
    if (text != nullptr) {
        WriteDirect(text, std::strlen(text));
    }
}

void PVDebugLog::BeginGather() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_gathering > 0 && !GathersHere()) {
        return;
    }
    if (m_gathering++ == 0) {
        m_gatherer = std::this_thread::get_id();
        if (!m_gathered) {
            m_gathered = std::make_unique<char[]>(kGatherSize);
        }
    }
}

void PVDebugLog::EndGather() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!GathersHere() || --m_gathering > 0) {
        return;
    }
    WriteGathered();
}

bool PVDebugLog::GathersHere() const {
    return m_gathering > 0 && m_gatherer == std::this_thread::get_id();
}

bool PVDebugLog::Gather(const std::string& head, const char* text, std::size_t length) {
    const std::size_t at = m_gatheredLength.load();
    if (head.size() + length > kGatherSize - at) {
        return false;
    }
    std::memcpy(m_gathered.get() + at, head.data(), head.size());
    std::memcpy(m_gathered.get() + at + head.size(), text, length);
    // Published once whole, for the crash path.
    m_gatheredLength.store(at + head.size() + length);
    return true;
}

void PVDebugLog::WriteGathered() {
    const int fd = m_fd.load();
    if (fd >= 0) {
        WriteEntry(fd, std::string(), nullptr, 0);
        return;
    }
    // The file was dropped or closed while they waited.
    const std::size_t kept = m_gatheredLength.exchange(0);
    AppendPending({{m_gathered.get(), kept}});
}

std::unique_lock<std::recursive_mutex> PVDebugLog::LockOnCrashPath() {
    std::unique_lock<std::recursive_mutex> lock(m_lock, std::try_to_lock);
    for (int tries = 0; !lock.owns_lock() && tries < kCrashPathLockTries; ++tries) {
        ::sched_yield();
        static_cast<void>(lock.try_lock());
    }
    return lock;
}

bool PVDebugLog::WriteOnCrashPath(int fd, bool withGathered, const char* text, std::size_t length) {
    const std::size_t kept = withGathered ? m_gatheredLength.exchange(0) : 0;
    iovec parts[2] = {Part(withGathered ? m_gathered.get() : nullptr, kept), Part(text, length)};
    return WriteParts(fd, parts, 2);
}

void PVDebugLog::WriteDirect(const char* text, std::size_t length) {
    if (text == nullptr || m_fd.load() < 0) {
        return;
    }
    const int savedErrno = errno;
    const auto lock = LockOnCrashPath();
    const int fd = m_fd.load();
    if (fd >= 0 && !WriteOnCrashPath(fd, lock.owns_lock(), text, length)) {
        DropFile(fd);
    }
    errno = savedErrno;
}

std::string PVDebugLog::GetPendingText() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_pending;
}
