#pragma once

// The test build of the program, with PV_LIST_COMMANDS set to a folder: a
// test drives the transfer list as the user's menu and keys do, by writing
// "1.cmd", "2.cmd", ... there. Each is carried out on the main thread in turn
// and renamed to "N.done" (with the number of rows listed afterwards
// appended). Commands: "delete ROW" (select that row alone, then the Delete
// key's deletion), "clear-finished", "bugreport" (a click on the Bugreport
// tool, when the tool bar shows it), "rows" (a line a listed row is appended
// to "N.done" before its count: "row=N", then, split by tabs, D or U, the
// row's status and its local file), "delete-downloading" (the first download
// that is downloading deleted as by "delete ROW"; "deleted=PATH" is appended
// before the delete starts, so a stop inside it leaves "N.cmd" naming it),
// "quit" (the File menu's Exit), "uploads-complete" (the completion action
// of the uploads, as when the last one has ended), "post-menu ID" (the menu
// command ID, carried out after this command: a dialog it opens does not
// hold the commands up), "abort" (the program aborts on the main thread, as
// the C library does when it finds its heap damaged), and
// "kill-in-next-save" (the program kills itself with SIGKILL once the next
// save of its settings has written its new file, before that file replaces
// the old one). The shipped program has none of this.

class PVListCommands {
public:
    // Starts watching when the environment asks for it.
    static void InstallFromEnvironment();
};
