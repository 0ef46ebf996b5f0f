#pragma once

// The session's debug log "app_stdout": one entry per call from any thread,
// each entry written with a single write and therefore complete on disk when
// the process dies. Text produced while the file is not open is kept in memory
// and written in front of the first entry after the file opens.

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <memory>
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

    // Entries made between BeginGather and the matching EndGather, from any
    // thread, are kept in memory, each as it would be written (its prefix
    // made at once), and written together when kGatherSize is reached or at
    // the outermost EndGather: a restore of many saved rows logs a few lines
    // for each, and a write per entry cost more than the rest of the restore.
    // WriteDirect (the crash path) and closing write what is kept first.
    void BeginGather();
    void EndGather();
    static constexpr std::size_t kGatherSize = 64 * 1024;

    std::string GetPendingText() const;
    // The descriptor, for the crash path; -1 while closed.
    int GetFd() const { return m_fd.load(); }

private:
    // Under the lock.
    const std::string& MakePrefix(bool open) const;
    void AppendPending(const std::string& text);
    bool WriteAll(int fd, const char* data, std::size_t length);
    // `head` then `data`, in one write when the file takes it whole.
    bool WriteAll(int fd, const char* head, std::size_t headLength, const char* data, std::size_t length);

    // Keeps the entry (`head` then `text`) while gathering; false when it is
    // to be written now (too long to keep). Under the lock.
    bool Gather(int fd, const std::string& head, const char* text, std::size_t length);
    // Writes what is kept, with or without the lock held.
    void WriteGathered(int fd);

    mutable std::recursive_mutex m_lock;
    std::atomic<int> m_fd{-1};
    int m_gathering = 0;                 // BeginGather calls not yet ended, under the lock
    std::unique_ptr<char[]> m_gathered;  // kGatherSize bytes while gathering
    std::atomic<std::size_t> m_gatheredLength{0};
    std::string m_pending;
    bool m_pendingTruncated = false;
    ThreadTagFunction m_threadTag;
    // The last prefix made, and what it was made of.
    mutable std::string m_prefix;
    mutable int m_prefixTime = 0;
    mutable const void* m_prefixTag = nullptr;
    mutable bool m_prefixOpen = false;
};
