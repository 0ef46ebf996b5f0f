#include "PVModalDialogs.h"

#include <dlfcn.h>

#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <utility>

namespace {

// The toolkit's own boxes and choosers: the program's dialogs count
// themselves.
bool IsToolkitBox(wxDialog* dialog) {
    return dynamic_cast<wxMessageDialogBase*>(dialog) != nullptr ||
           dynamic_cast<wxFileDialogBase*>(dialog) != nullptr ||
           dynamic_cast<wxDirDialogBase*>(dialog) != nullptr;
}

// The desktop's own message box runs the desktop toolkit's loop, not one of
// ours: it is ended by the response its Cancel button gives. The function is
// looked up by name in the library the toolkit has loaded, so that the
// program needs none of its headers.
void RespondCancel(wxDialog* dialog) {
    using ResponseFn = void (*)(void* dialog, int response);
    constexpr int kResponseCancel = -6;
    static const auto respond = reinterpret_cast<ResponseFn>(::dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    if (respond != nullptr && dynamic_cast<wxMessageDialog*>(dialog) != nullptr &&
        dialog->GetHandle() != nullptr) {
        respond(dialog->GetHandle(), kResponseCancel);
    }
}

}  // namespace

PVModalDialogs::PVModalDialogs(PVOpenDialogs& dialogs, std::function<void()> allEnded)
    : m_dialogs(dialogs), m_allEnded(std::move(allEnded)) {
    Register();
}

PVModalDialogs::~PVModalDialogs() {
    Unregister();
}

int PVModalDialogs::Enter(wxDialog* dialog) {
    const auto shown = std::find_if(m_shown.begin(), m_shown.end(),
                                    [dialog](const Shown& each) { return each.dialog == dialog; });
    if (shown != m_shown.end()) {
        ++shown->entered;
        return wxID_NONE;
    }
    // Nothing more is asked once the session ends: not shown, no answer.
    if (m_dialogs.IsSessionEnding()) {
        return wxID_CANCEL;
    }
    const bool counted = IsToolkitBox(dialog);
    m_shown.push_back({dialog, 1, counted, false});
    if (counted) {
        m_dialogs.Add();
    }
    return wxID_NONE;
}

void PVModalDialogs::Exit(wxDialog* dialog) {
    const auto shown = std::find_if(m_shown.begin(), m_shown.end(),
                                    [dialog](const Shown& each) { return each.dialog == dialog; });
    if (shown == m_shown.end() || --shown->entered > 0) {
        return;
    }
    const bool counted = shown->counted;
    m_shown.erase(shown);
    if (counted) {
        // May run a close that waited for this box.
        m_dialogs.Remove();
    }
    if (!m_dialogs.IsSessionEnding()) {
        return;
    }
    if (!EndInnermost() && m_allEnded) {
        m_allEnded();
    }
}

bool PVModalDialogs::EndInnermost() {
    if (m_shown.empty()) {
        return false;
    }
    Shown& innermost = m_shown.back();
    if (!innermost.ending) {
        innermost.ending = true;
        if (innermost.dialog->IsModal()) {
            innermost.dialog->EndModal(wxID_CANCEL);
        } else {
            RespondCancel(innermost.dialog);
        }
    }
    return true;
}
