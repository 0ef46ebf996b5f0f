#include "PVCloseDecision.h"

PVCloseAction DecideClose(const PVCloseInput& input) {
    if (!input.running) {
        return PVCloseAction::Ignore;
    }
    if (input.minimizeOnClose && input.canVeto) {
        return PVCloseAction::Minimize;
    }
    if (input.openDialogs > 0) {
        if (input.openDialogs == 1 && input.loginDialogOpen) {
            return PVCloseAction::EndLoginDialog;
        }
        // A close that cannot be vetoed (the tray's Exit, the end after an
        // outdated version) must not be vetoed: it waits for the dialogs.
        return input.canVeto ? PVCloseAction::Refuse : PVCloseAction::Pending;
    }
    return PVCloseAction::Shutdown;
}
