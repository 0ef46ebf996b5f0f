#pragma once

// The session's debug log "app_stdout": one entry per call from any thread,
// each entry written with a single write and therefore complete on disk when
// the process dies. Text produced while the file is not open is kept in memory
// and written in front of the first entry after the file opens.

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <mutex>
#include <string>

#if defined(__GNUC__)
#define PV_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define PV_PRINTF_FORMAT(fmt, args)
#endif

class PVDebugLog {
public:
    // Value printed as the thread in each prefix.
    using ThreadTagFunction = const void* (*)();

    // Pending text beyond this is dropped: a log that never opens must not grow
    // without bound.
    static constexpr std::size_t kMaxPendingText = 256 * 1024;
    static constexpr const char* kPendingTruncatedNote =
        "[earlier log text dropped: too much before the log opened]\n";

    explicit PVDebugLog(ThreadTagFunction threadTag = nullptr);
    ~PVDebugLog();
    PVDebugLog(const PVDebugLog&) = delete;
    PVDebugLog& operator=(const PVDebugLog&) = delete;

    // Creates or empties the file at `path` (mode 0600). A symbolic link, a
    // file that is not a regular file and a file another process holds open as
    // its log are refused, with the reason in `error`.
    bool Open(const std::string& path, std::string* error = nullptr);
    bool IsOpen() const { return m_fd.load() >= 0; }
    // Flushes and closes under the entry lock; later entries stay in memory.
    void Close();
    // The same without the lock, for the crash path, where the failing thread
    // (or one it interrupted) may hold it.
    void CloseWithoutLock();

    void Printf(const char* format, ...) PV_PRINTF_FORMAT(2, 3);
    void VPrintf(const char* format, va_list args);

    // Writes the text as it is, without prefix and without the lock, with one
    // write call; safe inside a signal handler. A failed write drops the file.
    void WriteDirect(const char* text);
    void WriteDirect(const char* text, std::size_t length);

    std::string GetPendingText() const;
    // The descriptor, for the crash path; -1 while closed.
    int GetFd() const { return m_fd.load(); }

private:
    std::string MakePrefix(bool open) const;
    void AppendPending(const std::string& text);
    bool WriteAll(int fd, const char* data, std::size_t length);
    // `head` then `data`, in one write when the file takes it whole.
    bool WriteAll(int fd, const char* head, std::size_t headLength, const char* data, std::size_t length);

    mutable std::recursive_mutex m_lock;
    std::atomic<int> m_fd{-1};
    std::string m_pending;
    bool m_pendingTruncated = false;
    ThreadTagFunction m_threadTag;
};
