#pragma once

// Pictures each modal dialog opened while it exists, then closes it.

#include <dlfcn.h>

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
// After the message dialog's base, which it needs.
#include <wx/generic/msgdlgg.h>

#include <functional>
#include <set>
#include <string>
#include <utility>

#include "Screenshots.h"

namespace pvshots {

class CaptureDialogs : public wxModalDialogHook {
public:
    using Prepare = std::function<void(wxDialog*)>;
    CaptureDialogs(Shooter& shooter, std::string name, Prepare prepare = nullptr)
        : m_shooter(shooter), m_name(std::move(name)), m_prepare(std::move(prepare)) {
        Register();
    }
    ~CaptureDialogs() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override {
        // Some dialogs pass through here twice on their way to the screen.
        if (m_seen.insert(dialog).second) {
            dialog->CallAfter([this, dialog] { CaptureWhenShown(dialog); });
        }
        return wxID_NONE;
    }
    void CaptureWhenShown(wxDialog* dialog) {
        if (IsNativeMessageBox(dialog)) {
            CaptureNativeMessageBox(dialog);
            return;
        }
        if (!dialog->IsModal()) {
            dialog->CallAfter([this, dialog] { CaptureWhenShown(dialog); });
            return;
        }
        if (m_prepare) {
            m_prepare(dialog);
        }
        if (dialog->GetSize().GetWidth() < 50) {
            // A dialog of the toolkit's own (the file chooser): the library
            // does not know its size, the toolkit's window does.
            Shooter::Settle();
            m_shooter.CaptureScreen(ToolkitRect(dialog), m_name);
        } else {
            m_shooter.Capture(dialog, m_name);
        }
        dialog->EndModal(wxID_CANCEL);
    }
    static wxRect ToolkitRect(wxDialog* dialog) {
        struct Rectangle {
            int x, y, width, height;
        } extents{0, 0, 0, 0};
        using WindowFn = void* (*)(void*);
        using ExtentsFn = void (*)(void*, Rectangle*);
        auto window = reinterpret_cast<WindowFn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
        auto frame = reinterpret_cast<ExtentsFn>(::dlsym(RTLD_DEFAULT, "gdk_window_get_frame_extents"));
        if (window != nullptr && frame != nullptr && dialog->m_widget != nullptr) {
            if (void* shown = window(dialog->m_widget)) {
                frame(shown, &extents);
            }
        }
        return wxRect(extents.x, extents.y, extents.width, extents.height);
    }
    // The toolkit's own message box runs its own loop: it is never modal in
    // the library's sense and is answered through the toolkit.
    static bool IsNativeMessageBox(wxDialog* dialog) {
        return dynamic_cast<wxMessageDialogBase*>(dialog) != nullptr &&
               dynamic_cast<wxGenericMessageDialog*>(dialog) == nullptr;
    }
    void CaptureNativeMessageBox(wxDialog* dialog) {
        using MappedFn = int (*)(void*);
        using ResponseFn = void (*)(void*, int);
        auto mapped = reinterpret_cast<MappedFn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
        auto respond = reinterpret_cast<ResponseFn>(::dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
        if (mapped == nullptr || respond == nullptr || dialog->m_widget == nullptr ||
            !mapped(dialog->m_widget)) {
            dialog->CallAfter([this, dialog] { CaptureWhenShown(dialog); });
            return;
        }
        Shooter::Settle();
        m_shooter.CaptureScreen(dialog->GetScreenRect(), m_name);
        constexpr int kResponseOk = -5;
        respond(dialog->m_widget, kResponseOk);
    }
    void Exit(wxDialog*) override {}

private:
    Shooter& m_shooter;
    std::string m_name;
    Prepare m_prepare;
    std::set<wxDialog*> m_seen;
};

}  // namespace pvshots
