#pragma once

// The session's debug log "app_stdout": one entry per call from any thread,
// written with a single write as it is made. The log keeps no buffer of its
// own, so a written entry is whole and stays when the process is killed.
// What waits in memory instead:
// - text produced while the file is not open, written in front of the first
//   entry after the file opens (or kept for good once the file is closed);
// - while a thread gathers (BeginGather), that thread's own entries, up to
//   kGatherSize: a kill in that time loses them.

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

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
    // The same for the crash path, where the failing thread (or one it
    // interrupted) may hold the lock: it waits for it a bounded time only,
    // and without it leaves what is gathered unwritten.
    void CloseWithoutLock();

    void Printf(const char* format, ...) PV_PRINTF_FORMAT(2, 3);
    void VPrintf(const char* format, va_list args);

    // Writes the text as it is, without prefix, with one write call, after
    // what is gathered; for the crash path, also inside a signal handler: it
    // allocates nothing and waits for the lock a bounded time only, and
    // without the lock it writes the text alone (what is gathered is another
    // thread's to write). A failed write drops the file.
    void WriteDirect(const char* text);
    void WriteDirect(const char* text, std::size_t length);

    // The entries the calling thread makes from BeginGather to the matching
    // EndGather are kept in memory, each as it would be written (its prefix
    // made at once), and written together: when kGatherSize is reached, at
    // the outermost EndGather, and in front of another thread's entry, a
    // direct write or the closing. A restore of many saved rows logs a few
    // lines for each, and a write per entry made it take half as long again.
    // Other threads' entries are written at once. One thread gathers
    // at a time: another's calls change nothing while it does. A gatherer
    // ends its gather before anything that may open a dialog, whose loop may
    // run for long and log more. What is kept when the file is found closed
    // or a write fails joins the pending text.
    void BeginGather();
    void EndGather();
    static constexpr std::size_t kGatherSize = 64 * 1024;

    std::string GetPendingText() const;
    // The descriptor, for the crash path; -1 while closed.
    int GetFd() const { return m_fd.load(); }

private:
    // Under the lock.
    const std::string& MakePrefix(bool open) const;
    // The parts as one entry.
    void AppendPending(std::initializer_list<std::string_view> parts);
    bool GathersHere() const;
    // Keeps the entry (`head` then `text`) while there is room for it.
    bool Gather(const std::string& head, const char* text, std::size_t length);
    // What is gathered, then `head` and `text`. A failed write drops the
    // file, and all of it is kept as pending text.
    void WriteEntry(int fd, const std::string& head, const char* text, std::size_t length);
    // What is gathered: to the file, or as pending text when it is closed.
    void WriteGathered();

    // The lock for the crash path, when it can be had in a bounded wait.
    std::unique_lock<std::recursive_mutex> LockOnCrashPath();
    // What is gathered (`withGathered`: the lock is held), then the text;
    // allocates nothing.
    bool WriteOnCrashPath(int fd, bool withGathered, const char* text, std::size_t length);
    void DropFile(int fd);

    mutable std::recursive_mutex m_lock;
    std::atomic<int> m_fd{-1};
    // Under the lock: BeginGather calls of the gathering thread not yet ended.
    int m_gathering = 0;
    std::thread::id m_gatherer;
    // kGatherSize bytes once a gather began, kept for the life of the log: the
    // crash path may read it.
    std::unique_ptr<char[]> m_gathered;
    // Atomic for the crash path, which may interrupt the gathering thread.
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
