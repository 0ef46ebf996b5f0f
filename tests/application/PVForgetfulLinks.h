#pragma once

// The test build of the program, with PV_FORGET_ONE_LINK set to a path: the
// first link from outside that reaches the program while that file does not
// exist is dropped on the main thread, after the launcher was told it was
// taken and before it is added to the list or saved, and the link is written
// to the file. So a program forgets one link it acknowledged, once across all
// its runs, and a later run that is handed the same link again takes it. The
// crash soak must report such a link lost. The shipped program has none of
// this.

class PVForgetfulLinks {
public:
    // Installs the forgetting when the environment asks for it.
    static void InstallFromEnvironment();
};
