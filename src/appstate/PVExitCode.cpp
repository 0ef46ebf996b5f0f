/*
 * Records failure codes with compare-and-swap, so the rank between codes holds when threads race.
 */
#include "PVExitCode.h"

void PVExitCode::SetIfZero(int code) {
    int expected = 0;
    m_code.compare_exchange_strong(expected, code);
}

void PVExitCode::SetCrash() {
    int current = m_code.load();
    // A failed exchange reloads current, so a crash-test code stored meanwhile ends the loop.
    while (current != kCrashTest && !m_code.compare_exchange_weak(current, kCrash)) {
    }
}

bool PVExitCode::IsPassedOnAtExit(int code) {
    return code == kTransferError || code == kThreadException || code == kAPIError || code == kAssert;
}
