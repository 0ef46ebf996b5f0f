// Results of service calls on the main thread: the login's outcome reaches the
// main window; every other result is logged. Each handled result is
// acknowledged so that its worker ends.

#include <wx/string.h>

#include "APIFunctionoid.h"
#include "PVAPIEvent.h"
#include "PVAPIThread.h"
#include "PVMainGUI.h"
#include "PVTrovel.h"

void CPVTrovel::ProcessAPIResult(CPVAPIEvent& event) {
    CPVAPIThread* worker = event.GetResultThread();
    const bool wasLogin = worker != nullptr && worker == m_loginthread;
    RemoveThread(worker);
    CAPIFunctionoid* funct = event.GetResultFunct();
    const int callId = funct != nullptr ? funct->GetFunct() : -1;
    if (!IsRunning() || IsClosePending()) {
        // Closing: the result is not acted on, but its worker is answered so
        // that it ends, and the program with it, through the normal exit.
        DebugPrintf("Result of call %i acknowledged while closing\n", callId);
        if (worker != nullptr) {
            worker->Acknowledge(true);
        }
        return;
    }
    DebugPrintf("APP::PTF: result of call %i: code %i\n", callId, event.GetResult());
    const libpvapi::AuthInfo* const auth = funct != nullptr ? funct->GetAuthInfo() : nullptr;
    if (callId == funct_login && auth != nullptr) {
        const bool success = event.GetResult() == 0;
        if (success) {
            SetAuthInfo(*auth);
            m_failedlogins = 0;
        }
        if (wasLogin && m_maingui != nullptr) {
            m_maingui->OnLoginResult(success, !success);
        }
    }
    if (worker != nullptr) {
        worker->Acknowledge(true);
    }
}
