#pragma once

// The test build of the program, with PV_STOP_AT set to the name of one of
// the program's named steps (PVNamedSteps.h): the first time the program
// reaches that step it writes "step=NAME" on a line of its own to standard
// error and stops, every thread at once, so that a test kills it exactly
// there. The shipped program has none of this.

class PVStepStops {
public:
    // Installs the stop when the environment asks for one.
    static void InstallFromEnvironment();
};
