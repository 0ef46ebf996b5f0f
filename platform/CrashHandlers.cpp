/*
 * Turns a fatal signal into a written crash dump and a text report, and ends the process within a
 * time limit on request. InstallCrashHandlers stores the application's filter and points the crash
 * signals at one handler, which fills a CrashInfo, calls the filter and then lets the default
 * action end the process. WriteMiniDump writes the dump file and composes the report in static
 * memory. An atomic in-handler flag, shared by WriteMiniDump and RunGuarded, tells a first failure
 * from one raised while another is being handled.
 */
#include "CrashHandlers.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace pvplatform {

namespace {

// Set with exchange(), so that testing and setting are one step and of two callers arriving
// together one alone sees false.
std::atomic<bool> g_inHandler{false};
std::atomic<CrashFilter> g_filter{nullptr};
std::atomic<int> g_watchdogStatus{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read inside signal handlers");

// SIGABRT: the C library aborts when it finds its heap damaged, and the
// run-time library after the terminate handler. Nothing the handling below
// does allocates, so a broken heap does not stop the report.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Has to hold the whole handling, which includes a 4096-byte read buffer, 64 frame pointers and a
// 1024-byte text on top of the filter's own frames.
constexpr std::size_t kAltStackSize = 64 * 1024;

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

// Keeps going after a partial write and retries when a signal interrupts it. Any other error drops
// the rest silently, since a crash dump with a gap is still of use.
void WriteText(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void WriteText(int fd, const SignalSafeText& text) {
    WriteText(fd, text.Text(), text.Length());
}

// Copies /proc/self/maps into the dump with a stack buffer.
void CopyMemoryMap(int fd) {
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) {
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(maps, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        WriteText(fd, buffer, static_cast<std::size_t>(got));
    }
    ::close(maps);
}

// Writes the header, the backtrace and the memory map in that order, straight to the descriptor,
// so the most useful part is out first if a later step faults.
bool WriteDumpContents(int fd, const CrashInfo& info) {
    SignalSafeText head;
    head.Append("Trovel crash dump\nsignal: ")
        .AppendDecimal(info.signal)
        .Append(" (")
        .Append(SignalName(info.signal))
        .Append(")\ncode: ")
        .AppendDecimal(info.code)
        .Append("\naddress: ")
        .AppendPointer(info.address)
        .Append("\nthread: ")
        .AppendDecimal(info.thread)
        .Append("\nprocess: ")
        .AppendDecimal(::getpid())
        .Append("\nbacktrace:\n");
    WriteText(fd, head);
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    const char mapTitle[] = "memory map:\n";
    WriteText(fd, mapTitle, sizeof mapTitle - 1);
    CopyMemoryMap(fd);
    // EINVAL means that the descriptor's file does not support syncing, which does not count as a
    // failed dump.
    return ::fsync(fd) == 0 || errno == EINVAL;
}

// The report of one crash: built in static memory, the failing thread has the
// in-handler flag, so nothing else writes it at the same time.
SignalSafeText g_report;

void CrashSignalHandler(int sig, siginfo_t* info, void* /*context*/) {
    const int savedErrno = errno;
    CrashInfo crash;
    crash.signal = sig;
    crash.code = info != nullptr ? info->si_code : 0;
    crash.address = info != nullptr ? info->si_addr : nullptr;
    crash.thread = CurrentThreadId();
    const CrashFilter filter = g_filter.load();
    if (filter != nullptr) {
        filter(crash);
    }
    // A filter that comes back leaves the default action to end the process.
    struct sigaction dfl {};
    // The default action must be back before raise(), or the signal would enter this handler
    // again. As SA_NODEFER leaves the signal unblocked, raise() takes effect at once and the
    // process ends with the original signal as its status.
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    errno = savedErrno;
    ::raise(sig);
}

// _exit skips the atexit handlers and static destructors, which could hang just like the steps
// that ran out of time.
void WatchdogAlarm(int /*sig*/) {
    ::_exit(g_watchdogStatus.load());
}

}  // namespace

pid_t CurrentThreadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

bool InstallAltStackForThisThread() {
    stack_t current{};
    // A thread that already has an alternate stack keeps it, so calling this twice allocates
    // nothing more.
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
        return true;
    }
    // Lives as long as the thread may fault; a thread stack's worth is not reclaimed.
    void* memory = std::malloc(kAltStackSize);
    if (memory == nullptr) {
        return false;
    }
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    stack.ss_flags = 0;
    if (::sigaltstack(&stack, nullptr) != 0) {
        std::free(memory);
        return false;
    }
    return true;
}

void InstallCrashHandlers(CrashFilter filter, TerminateFunction terminate) {
    // The first backtrace() loads its unwinder; do that now, not inside a handler.
    void* warm[2];
    ::backtrace(warm, 2);
    // A failure here is not fatal: without an alternate stack SA_ONSTACK runs the handler on the
    // normal one, and just stack overflows go unreported.
    InstallAltStackForThisThread();
    // Stored before the handlers go in, so a crash right after sigaction() already finds the
    // filter.
    g_filter.store(filter);
    struct sigaction action {};
    action.sa_sigaction = CrashSignalHandler;
    ::sigemptyset(&action.sa_mask);
    // SA_NODEFER: a fault inside the handling comes back here as a recursive
    // crash instead of the kernel ending the process without a word.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    for (const int sig : kCrashSignals) {
        ::sigaction(sig, &action, nullptr);
    }
    if (terminate != nullptr) {
        std::set_terminate(terminate);
    }
}

int WriteMiniDump(const CrashInfo& info, ReportFunction report, AfterFunction after) {
    // The earlier value decides the path: false means a first crash, which gets a dump; true means
    // the dump code or a guarded function failed, and trying again could fail the same way.
    const bool reentered = g_inHandler.exchange(true);
    if (reentered) {
        if (report != nullptr) {
            report("Recursive crash handler called. Bailing out\n");
        }
    } else {
        g_report.Clear();
        g_report.Append("********* Memory dump result: \n");
        // O_TRUNC replaces an earlier dump, O_NOFOLLOW makes the open fail when the name is a
        // symbolic link, and 0600 keeps memory details readable by the owner alone.
        const int fd = ::open(kCrashDumpName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            g_report.Append("Can't create dump file: Error ").AppendDecimal(errno).Append("\n");
        } else {
            g_report.Append("Backtrace was caused by thread ").AppendDecimal(info.thread).Append("\n");
            if (WriteDumpContents(fd, info)) {
                g_report.Append("Correctly saved windows memory dump file\n");
            } else {
                g_report.Append("Failed to save dump file: Error ").AppendDecimal(errno).Append("\n");
            }
            ::close(fd);
        }
        if (report != nullptr) {
            report(g_report.Text());
        }
    }
    g_inHandler.store(false);
    if (after != nullptr) {
        after(reentered);
    }
    return 1;
}

void RunGuarded(GuardedFunction function, AfterFunction after) {
    // When the flag was set already, `function` is skipped, yet `after` still runs and learns of
    // it through its argument.
    const bool reentered = g_inHandler.exchange(true);
    if (!reentered && function != nullptr) {
        function();
    }
    g_inHandler.store(false);
    if (after != nullptr) {
        after(reentered);
    }
}

bool IsInCrashHandler() {
    return g_inHandler.load();
}

void RunExitStepsUnderWatchdog(void (*steps)(), unsigned seconds, int status) {
    // The order matters: status and handler must be in place before the alarm is started. SIGALRM
    // is unblocked too, because a thread can inherit a mask that would hold the alarm back.
    g_watchdogStatus.store(status);
    struct sigaction action {};
    action.sa_handler = WatchdogAlarm;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    sigset_t alarmOnly;
    ::sigemptyset(&alarmOnly);
    ::sigaddset(&alarmOnly, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    ::alarm(seconds);
    if (steps != nullptr) {
        steps();
    }
    ::_exit(status);
}

SignalSafeText& SignalSafeText::Append(const char* text) {
    if (text == nullptr) {
        return *this;
    }
    // One byte stays free for the terminator, so at most 1023 characters fit and longer text is
    // cut without a sign.
    while (*text != '\0' && m_length + 1 < kCapacity) {
        m_text[m_length++] = *text++;
    }
    m_text[m_length] = '\0';
    return *this;
}

SignalSafeText& SignalSafeText::AppendDecimal(long long value) {
    char digits[24];
    std::size_t count = 0;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose positive value
    // does not fit the signed type.
    unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    // Digits come out last first: -305 stores 5, 0, 3, and the loop below turns them round into
    // "-305". Testing at the end gives zero its one digit.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    char text[26];
    std::size_t length = 0;
    if (negative) {
        text[length++] = '-';
    }
    while (count > 0) {
        text[length++] = digits[--count];
    }
    text[length] = '\0';
    return Append(text);
}

SignalSafeText& SignalSafeText::AppendHex(std::uintptr_t value) {
    // One hex digit covers four bits, so two per byte is the most a value can need; 0x1f stores f,
    // 1 and comes out as "1f".
    char digits[2 * sizeof value];
    std::size_t count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);
    char text[2 * sizeof value + 1];
    std::size_t length = 0;
    while (count > 0) {
        text[length++] = digits[--count];
    }
    text[length] = '\0';
    return Append(text);
}

SignalSafeText& SignalSafeText::AppendPointer(const void* pointer) {
    if (pointer == nullptr) {
        return Append("(nil)");
    }
    return Append("0x").AppendHex(reinterpret_cast<std::uintptr_t>(pointer));
}

void SignalSafeText::Clear() {
    // Resetting the length and the first byte is enough, as later appends overwrite the old text
    // and terminate it again.
    m_length = 0;
    m_text[0] = '\0';
}

}  // namespace pvplatform
