// The program's generic message and choice dialogs.

#include "PVChoiceDialog.h"
#include "PVMessageDialog.h"
#include "PVSettingReader.h"
#include "PVTrovel.h"
#include "Screenshots.h"

// Pictures the message dialog with its text field and checkbox line, then the choice dialog with
// three buttons. Both are built on the program's own dialog services and captured without waiting
// for an answer, so nothing is overwritten or saved.
PV_SCREENSHOTS(GenericDialogs) {
    auto* message = new CPVMessageDialog(
        nullptr, wxT("Parcelvia Trovel"), wxT("Please read the text below."), true,
        wxT("A longer text, shown read-only."), true, wxT("Do not show this again:"), wxEmptyString,
        wxEmptyString, wxEmptyString, false, wxGetApp().GetServices().dialogs, ProgramSettings());
    shooter.Capture(message, "message-dialog");
    // Destroy rather than delete: a top-level window is freed at a later idle time, after its
    // pending events.
    message->Destroy();

    // As a download whose target exists asks it.
    auto* choice = new CPVChoiceDialog(
        nullptr, wxT("File already exists"),
        wxT("File \"report.pdf\" already exists on disk.\n\nWould you like to overwrite the existing file, "
            "rename the new one to \"report(1).pdf\" or cancel the download?"),
        wxT("Overwrite"), wxT("Rename"), wxT("Don't download"), wxGetApp().GetServices().dialogs);
    shooter.Capture(choice, "choice-dialog");
    choice->Destroy();
}
