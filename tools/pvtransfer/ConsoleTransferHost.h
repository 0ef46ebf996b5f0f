// The console program's part of a transfer session: what it writes (the
// debug log only when PV_TRANSFER_DEBUG is set, a message that would pop up
// as a line on the error stream) and what it asks (an existing target is
// never overwritten: the new file takes another name).
#pragma once

#include <cstdlib>
#include <ostream>

#include "PVTransferSession.h"

namespace pvtransfer {

class ConsoleTransferHost : public PVTransferSession {
public:
    explicit ConsoleTransferHost(std::ostream& err) : m_err(err) {}

    // PVWorkerHost
    void WorkerLog(const wxString& text) override { Log(text); }

    // PVTransferHost
    void DebugLog(const wxString& text) override { Log(text); }
    void ShowMessage(const wxString& text, bool popup) override {
        if (popup) {
            m_err << "message: " << text.utf8_str() << "\n";
        }
        Log(text + "\n");
    }
    PVExistingTargetChoice AskExistingTarget(const wxString&, const wxString&) override {
        return PVExistingTargetChoice::Rename;
    }

private:
    void Log(const wxString& text) {
        if (std::getenv("PV_TRANSFER_DEBUG") != nullptr) {
            m_err << text.utf8_str();
        }
    }

    std::ostream& m_err;
};

}  // namespace pvtransfer
