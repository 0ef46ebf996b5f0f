#include "PVControlNames.h"

#include <dlfcn.h>

#include <wx/cshelp.h>
#include <wx/window.h>

namespace {

// The toolkit's widgets carry an accessibility object of the desktop's
// accessibility library. Both libraries are already loaded with the toolkit;
// their functions are looked up by name so that the program needs none of
// their headers.
using GetAccessibleFn = void* (*)(void* widget);
using SetNameFn = void (*)(void* accessible, const char* name);
using GetNameFn = const char* (*)(void* accessible);

template <typename Fn>
Fn Lookup(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_DEFAULT, name));
}

void* AccessibleOf(wxWindow* window) {
    static const auto getAccessible = Lookup<GetAccessibleFn>("gtk_widget_get_accessible");
    void* widget = window->GetHandle();
    return getAccessible != nullptr && widget != nullptr ? getAccessible(widget) : nullptr;
}

}  // namespace

void NameControl(wxWindow* window, const wxString& name) {
    if (wxHelpProvider::Get() == nullptr) {
        wxHelpProvider::Set(new wxSimpleHelpProvider);
    }
    window->SetName(name);
    window->SetHelpText(name);
    static const auto setName = Lookup<SetNameFn>("atk_object_set_name");
    if (void* accessible = AccessibleOf(window); accessible != nullptr && setName != nullptr) {
        setName(accessible, name.utf8_str());
    }
}

wxString AccessibleNameOf(wxWindow* window) {
    static const auto getName = Lookup<GetNameFn>("atk_object_get_name");
    void* accessible = AccessibleOf(window);
    if (accessible == nullptr || getName == nullptr) {
        return wxString();
    }
    const char* name = getName(accessible);
    return name != nullptr ? wxString::FromUTF8(name) : wxString();
}
