#pragma once

// Process-wide crash handling, independent of the application: handlers for the
// crash signals (on an alternate stack), the C++ terminate handler, the crash
// dump "memory_dump.dmp" and a guard that notices a failure inside the handling
// of a failure. Everything that runs inside a signal handler uses only
// async-signal-safe calls and memory that is already there.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace pvplatform {

// What the signal handler knows about a crash.
struct CrashInfo {
    int signal = 0;
    int code = 0;                   // si_code
    const void* address = nullptr;  // si_addr: the faulting address
    pid_t thread = 0;               // the failing thread's system id
};

using CrashFilter = void (*)(const CrashInfo& info);
using TerminateFunction = void (*)();
using ReportFunction = void (*)(const char* text);
using AfterFunction = void (*)(bool reentered);
using GuardedFunction = void (*)();

// Name of the crash dump, in the current directory.
constexpr const char* kCrashDumpName = "memory_dump.dmp";

// Installs `filter` for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT (run on the failing
// thread, on its alternate stack when it has one) and `terminate` as the C++
// terminate handler. Gives the calling thread an alternate stack.
void InstallCrashHandlers(CrashFilter filter, TerminateFunction terminate);
// Gives the calling thread its own alternate signal stack, so that a stack
// overflow on it can still be reported. Threads that may overflow call it once.
bool InstallAltStackForThisThread();

// Writes the crash dump for `info`, hands the text report to `report` and then
// calls `after` with the in-handler flag's earlier value. Returns 1.
int WriteMiniDump(const CrashInfo& info, ReportFunction report, AfterFunction after);
// Runs `function` with the in-handler flag set unless it was set already, clears
// the flag and calls `after` with the flag's earlier value.
void RunGuarded(GuardedFunction function, AfterFunction after);
bool IsInCrashHandler();

// Ends the process with `status` once `steps` have run, and no later than
// `seconds` from now even if they never come back.
[[noreturn]] void RunExitStepsUnderWatchdog(void (*steps)(), unsigned seconds, int status);

// The system id of the calling thread.
pid_t CurrentThreadId();

// A fixed-size text that can be built inside a signal handler.
class SignalSafeText {
public:
    static constexpr std::size_t kCapacity = 1024;

    SignalSafeText& Append(const char* text);
    SignalSafeText& AppendDecimal(long long value);
    SignalSafeText& AppendHex(std::uintptr_t value);
    // As printf's "%p": "0x..." or "(nil)".
    SignalSafeText& AppendPointer(const void* pointer);
    const char* Text() const { return m_text; }
    std::size_t Length() const { return m_length; }
    void Clear();

private:
    char m_text[kCapacity] = {};
    std::size_t m_length = 0;
};

}  // namespace pvplatform
