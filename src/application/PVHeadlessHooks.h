#pragma once

// What a test build of the program installs at start-up so that tests can
// drive it without a person (answering and recording its dialogs). The
// shipped program links the empty version: nothing in its environment can
// answer a dialog for the user.
void InstallHeadlessHooks();
