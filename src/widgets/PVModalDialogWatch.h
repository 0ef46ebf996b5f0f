#pragma once

// Tells its owner whenever a modal dialog of the program opens. A window
// whose tool tip follows the mouse puts its tip away then, so that the tip
// does not show over the dialog (nor come back on its own while it is open).

#include <wx/modalhook.h>

#include <functional>

class PVModalDialogWatch : public wxModalDialogHook {
public:
    explicit PVModalDialogWatch(std::function<void()> opening);
    ~PVModalDialogWatch() override;
    PVModalDialogWatch(const PVModalDialogWatch&) = delete;
    PVModalDialogWatch& operator=(const PVModalDialogWatch&) = delete;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    std::function<void()> m_opening;
};
