/*
 * Stays registered as a modal hook for its own lifetime and runs the callback on entry, before the
 * dialog is shown.
 */
#include "PVModalDialogWatch.h"

#include <utility>

PVModalDialogWatch::PVModalDialogWatch(std::function<void()> opening) : m_opening(std::move(opening)) {
    Register();
}

PVModalDialogWatch::~PVModalDialogWatch() {
    Unregister();
}

int PVModalDialogWatch::Enter(wxDialog*) {
    m_opening();
    return wxID_NONE;  // the dialog is shown as usual
}

void PVModalDialogWatch::Exit(wxDialog*) {}
