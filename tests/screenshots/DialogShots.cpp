// The program's generic message and choice dialogs.

#include "PVChoiceDialog.h"
#include "PVMessageDialog.h"
#include "Screenshots.h"

PV_SCREENSHOTS(GenericDialogs) {
    auto* message =
        new CPVMessageDialog(nullptr, wxT("Parcelvia Trovel"), wxT("Please read the text below."), true,
                             wxT("A longer text, shown read-only."), true, wxT("Do not show this again:"),
                             wxEmptyString, wxEmptyString, wxEmptyString, false);
    shooter.Capture(message, "message-dialog");
    message->Destroy();

    auto* choice = new CPVChoiceDialog(nullptr, wxT("File exists"),
                                       wxT("The file \"report.pdf\" is already in the folder."),
                                       wxT("Overwrite"), wxT("Rename"), wxT("Don't download"));
    shooter.Capture(choice, "choice-dialog");
    choice->Destroy();
}
