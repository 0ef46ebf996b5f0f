/*
 * Checks how an exit code settles on one value after several failures, and how that value becomes
 * a process status. Each precedence case is a list of failures that Record plays in order into a
 * fresh PVExitCode, whose final value is then compared. The status cases need no object: they pass
 * a plain code to the two static conversions and compare both results. The expectations live in
 * the two instantiated tables, so a new rule is covered by adding a row.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "PVExitCode.h"

namespace {

enum class Failure { Assert, APIError, CrashTest, Crash, ThreadException, TransferError };

// Turns an enumerator into the setter call for it, so that a table row can list failures as data.
// The switch has no default: a new enumerator needs its own case, or recording it changes nothing.
void Record(PVExitCode& code, Failure failure) {
    switch (failure) {
        case Failure::Assert:
            code.SetAssert();
            break;
        case Failure::APIError:
            code.SetAPIError();
            break;
        case Failure::CrashTest:
            code.SetCrashTest();
            break;
        case Failure::Crash:
            code.SetCrash();
            break;
        case Failure::ThreadException:
            code.SetThreadException();
            break;
        case Failure::TransferError:
            code.SetTransferError();
            break;
    }
}

struct PrecedenceCase {
    std::vector<Failure> sequence;
    int expected;
};

void PrintTo(const PrecedenceCase& c, std::ostream* os) {
    // Indexed by the enumerator's value, so the names must keep the order of Failure and grow with
    // it.
    static const char* const kNames[] = {"assert", "api", "crashtest", "crash", "thread", "transfer"};
    for (const Failure failure : c.sequence) {
        *os << kNames[static_cast<int>(failure)] << ",";
    }
    *os << "->" << c.expected;
}

class ExitCodePrecedence : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(ExitCodePrecedence, LaterFailureReplacesOnlyWhatItOutranks) {
    PVExitCode code;
    for (const Failure failure : GetParam().sequence) {
        Record(code, failure);
    }
    EXPECT_EQ(code.Get(), GetParam().expected);
}

// An assert and an API error keep whichever came first. Crash and thread exception replace each
// other, so the later one wins: -7 or -5 depending on the order. A crash test holds against a
// crash in both orders, yet gives way to a transfer error.
INSTANTIATE_TEST_SUITE_P(Sequences, ExitCodePrecedence,
                         ::testing::Values(PrecedenceCase{{}, 0}, PrecedenceCase{{Failure::Assert}, -2},
                                           PrecedenceCase{{Failure::Assert, Failure::APIError}, -2},
                                           PrecedenceCase{{Failure::APIError, Failure::Assert}, -3},
                                           PrecedenceCase{{Failure::APIError, Failure::TransferError}, -8},
                                           PrecedenceCase{{Failure::TransferError, Failure::APIError}, -8},
                                           PrecedenceCase{{Failure::CrashTest, Failure::Crash}, -4},
                                           PrecedenceCase{{Failure::Crash, Failure::ThreadException}, -7},
                                           PrecedenceCase{{Failure::ThreadException, Failure::Crash}, -5},
                                           PrecedenceCase{{Failure::Crash, Failure::CrashTest}, -4},
                                           PrecedenceCase{
                                               {Failure::TransferError, Failure::Crash, Failure::Assert}, -5},
                                           PrecedenceCase{{Failure::CrashTest, Failure::TransferError}, -8}));

struct StatusCase {
    int code;
    int normalEnd;
    int crashStatus;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << "code " << c.code;
}

class ExitCodeStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ExitCodeStatus, NormalEndPassesOnOnlyTheReportedCodes) {
    EXPECT_EQ(PVExitCode::NormalEndStatus(GetParam().code), GetParam().normalEnd);
    EXPECT_EQ(PVExitCode::ProcessStatus(GetParam().code), GetParam().crashStatus);
}

// A negative code shows up as its low eight bits, so -2 becomes 256 - 2 = 254. The two conversions
// part at -4 and -5: NormalEndStatus gives 0, ProcessStatus 252 and 251.
INSTANTIATE_TEST_SUITE_P(Codes, ExitCodeStatus,
                         ::testing::Values(StatusCase{0, 0, 0}, StatusCase{-2, 254, 254},
                                           StatusCase{-3, 253, 253}, StatusCase{-4, 0, 252},
                                           StatusCase{-5, 0, 251}, StatusCase{-7, 249, 249},
                                           StatusCase{-8, 248, 248}));

}  // namespace
