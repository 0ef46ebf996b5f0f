/*
 * Writes log entries from many threads to one file, falling back to memory while there is none.
 * VPrintf formats the text, takes the lock and sends the entry one of three ways: to the pending
 * text, to the gather buffer or straight to the file. The atomic m_fd decides whether a file is in
 * use, and whoever swaps it to -1 is the one to close the descriptor. WriteDirect and
 * CloseWithoutLock take no lock and rely on m_fd and the atomic length of the gathered bytes.
 */
#include "PVDebugLog.h"

#include <fcntl.h>
#include <pthread.h>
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

// A null format or a formatting error gives an empty string, so the entry is then a bare prefix.
std::string FormatV(const char* format, va_list args) {
    if (format == nullptr) {
        return std::string();
    }
    char small[512];
    va_list copy;
    // The first vsnprintf uses up the list it is given, and `args` is needed again for a long
    // text.
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) {
        return std::string();
    }
    // `needed` leaves out the terminator: 511 characters fit the 512-byte buffer, while 512 need
    // the second pass with 513 bytes.
    if (static_cast<std::size_t>(needed) < sizeof small) {
        return std::string(small, static_cast<std::size_t>(needed));
    }
    std::vector<char> big(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return std::string(big.data(), static_cast<std::size_t>(needed));
}

}  // namespace

PVDebugLog::PVDebugLog(ThreadTagFunction threadTag) : m_threadTag(threadTag ? threadTag : DefaultThreadTag) {}

PVDebugLog::~PVDebugLog() {
    Close();
}

// The file is opened without O_TRUNC and emptied only after the type check and the lock. The lock
// belongs to the open descriptor, so opening the same path again while this object still has it
// open is refused as well; call Close first.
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
        // A successful fstat on something other than a regular file leaves no useful errno for the
        // message.
        errno = EINVAL;
        return fail("the log is not a regular file");
    }
    // Another instance writing into this very file keeps it locked: never empty its log.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close may change errno, which fail() turns into the reason.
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
    // The new descriptor is published before the old one is closed, so code loading m_fd from here
    // on gets the new file.
    const int old = m_fd.exchange(fd);
    if (old >= 0) {
        ::close(old);
    }
    return true;
}

void PVDebugLog::Close() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CloseWithoutLock();
}

void PVDebugLog::CloseWithoutLock() {
    // Taking the descriptor out first means that of two callers only one gets it and closes it. It
    // also keeps WriteGathered from closing it on a failed write, since its exchange no longer
    // finds `fd` in m_fd.
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) {
        WriteGathered(fd);
        ::fsync(fd);
        ::close(fd);
    }
}

// Returns a reference to the cached string, good until the next call; the caller's hold on the
// lock keeps other threads from replacing it meanwhile.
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

// The first text that does not fit is replaced by the note, and all later text is dropped, even if
// short enough, so what is kept is an unbroken start of the log. With 262000 bytes kept, a
// 200-byte text makes 262200, over the limit of 262144.
void PVDebugLog::AppendPending(const std::string& text) {
    if (m_pendingTruncated) {
        return;
    }
    if (m_pending.size() + text.size() > kMaxPendingText) {
        m_pending += kPendingTruncatedNote;
        m_pendingTruncated = true;
        return;
    }
    m_pending += text;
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
        // Reads the argument from a copy: if it is null, `text` stays null and FormatV below still
        // needs `args` from the start.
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
    // Formatting is finished before the lock is taken, so a long text does not hold up other
    // threads. `text` may point into `formatted`, which therefore has to live until the end.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const int fd = m_fd.load();
    if (fd < 0) {
        AppendPending(std::string(MakePrefix(false)).append(text, length));
        return;
    }
    std::string withPending;
    const std::string* head = &MakePrefix(true);
    // The pending text goes between this entry's prefix and its text, so the file shows the
    // prefix, the earlier entries with their own prefixes, a line break and then the new text.
    if (!m_pending.empty()) {
        withPending = *head;
        withPending += m_pending;
        withPending += '\n';
        m_pending.clear();
        m_pendingTruncated = false;
        head = &withPending;
    }
    const std::string& entry = *head;
    if (m_gathering > 0 && Gather(fd, entry, text, length)) {
        return;
    }
    // The prefix and the text go out in one write, the text not copied.
    if (!WriteAll(fd, entry.data(), entry.size(), text, length)) {
        // The file is unusable (disk full, say): later entries go to memory.
        int expected = fd;
        // The lock-free paths may have taken the descriptor meanwhile. Closing it only after a
        // successful exchange avoids closing a number that is already closed or reused.
        if (m_fd.compare_exchange_strong(expected, -1)) {
            ::close(fd);
        }
    }
}

bool PVDebugLog::WriteAll(int fd, const char* head, std::size_t headLength, const char* data,
                          std::size_t length) {
    while (headLength > 0) {
        iovec parts[2] = {{const_cast<char*>(head), headLength}, {const_cast<char*>(data), length}};
        const ssize_t written = ::writev(fd, parts, 2);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        const std::size_t done = static_cast<std::size_t>(written);
        // A write may stop anywhere. With a head of 30 bytes and a text of 100, a result of 20
        // leaves 10 bytes of head to retry, while 50 finishes the head and leaves 80 bytes of text
        // for the plain write loop.
        if (done < headLength) {
            head += done;
            headLength -= done;
        } else {
            data += done - headLength;
            length -= done - headLength;
            headLength = 0;
        }
    }
    return WriteAll(fd, data, length);
}

bool PVDebugLog::WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

void PVDebugLog::WriteDirect(const char* text) {
    if (text != nullptr) {
        WriteDirect(text, std::strlen(text));
    }
}

void PVDebugLog::BeginGather() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Nested calls share one buffer; only the outermost one allocates it.
    if (m_gathering++ == 0 && !m_gathered) {
        m_gathered = std::make_unique<char[]>(kGatherSize);
    }
}

void PVDebugLog::EndGather() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // An EndGather without a matching BeginGather is ignored, and an inner one only lowers the
    // count.
    if (m_gathering == 0 || --m_gathering > 0) {
        return;
    }
    const int fd = m_fd.load();
    if (fd >= 0) {
        WriteGathered(fd);
    }
    m_gathered.reset();
}

bool PVDebugLog::Gather(int fd, const std::string& head, const char* text, std::size_t length) {
    const std::size_t size = head.size() + length;
    // Kept entries go out before one that does not fit, which preserves their order even if the
    // new one is too long to keep. With 65000 bytes kept, a 600-byte entry makes 65600, over
    // 65536: the 65000 are written and the entry starts the buffer anew.
    if (m_gatheredLength.load() + size > kGatherSize) {
        WriteGathered(fd);
    }
    if (size > kGatherSize) {
        return false;
    }
    // Read again, because WriteGathered above may have set it to zero.
    const std::size_t at = m_gatheredLength.load();
    std::memcpy(m_gathered.get() + at, head.data(), head.size());
    std::memcpy(m_gathered.get() + at + head.size(), text, length);
    // Published once whole, for the crash path.
    m_gatheredLength.store(at + size);
    return true;
}

void PVDebugLog::WriteGathered(int fd) {
    // Taking the length and zeroing it in one step claims the bytes, so a crash handler that
    // interrupts the write below does not write them a second time.
    const std::size_t length = m_gatheredLength.exchange(0);
    if (length == 0 || !m_gathered) {
        return;
    }
    if (!WriteAll(fd, m_gathered.get(), length)) {
        // As for an entry: the file is unusable, later entries go to memory.
        int expected = fd;
        if (m_fd.compare_exchange_strong(expected, -1)) {
            ::close(fd);
        }
    }
}

void PVDebugLog::WriteDirect(const char* text, std::size_t length) {
    int fd = m_fd.load();
    if (fd < 0 || text == nullptr) {
        return;
    }
    // A signal handler must leave errno as the interrupted code had it, so each way out after this
    // point restores it.
    const int savedErrno = errno;
    WriteGathered(fd);
    // Writing the gathered text may have failed and dropped the file, so the descriptor is loaded
    // again before use.
    fd = m_fd.load();
    if (fd < 0) {
        errno = savedErrno;
        return;
    }
    if (!WriteAll(fd, text, length)) {
        if (m_fd.compare_exchange_strong(fd, -1)) {
            ::close(fd);
        }
    }
    errno = savedErrno;
}

std::string PVDebugLog::GetPendingText() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_pending;
}
