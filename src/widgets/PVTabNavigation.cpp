/*
 * Builds a navigation event marked as coming from Tab and has the container's event handler
 * process it before the call returns.
 */
#include "PVTabNavigation.h"

#include <wx/event.h>
#include <wx/window.h>

void NavigateByTab(wxWindow& container, wxWindow* current, bool forward, bool windowChange) {
    wxNavigationKeyEvent navigation;
    navigation.SetDirection(forward);
    navigation.SetFromTab(true);
    navigation.SetWindowChange(windowChange);
    navigation.SetCurrentFocus(current);
    navigation.SetEventObject(&container);
    container.GetEventHandler()->ProcessEvent(navigation);
}
