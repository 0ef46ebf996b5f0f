// pvgui_app's entry point: the toolkit runs the application object.

#include "PVTrovel.h"

namespace {

wxAppConsole* CreateTrovel() {
    wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "pvgui_app");
    return new CPVTrovel;
}

}  // namespace

int main(int argc, char** argv) {
    wxApp::SetInitializerFunction(CreateTrovel);
    return wxEntry(argc, argv);
}
