#pragma once

// One line of a pending addition, decided without a window: the step says
// what the transfer list must show (activity lines, message boxes, the
// account's upgrade offer, the properties dialog of an upload) and what it
// adds; the list shows it, asks the dialog and feeds the answer back.

#include <wx/string.h>

#include <functional>
#include <vector>

#include "PVAddLines.h"
#include "PVAddSteps.h"
#include "PVQueueItem.h"
#include "PVTransferQueue.h"

// What one addition carries from line to line.
struct PVAddState {
    wxString uploadDestination;
    wxString downloadFolder;
    bool autoStart = true;
    bool autoOpenProperties = true;
    PVAddGroup group;
    // Each refusal is told once per addition.
    bool uploadRefused = false;
    bool downloadRefused = false;
    int added = 0;
};

// What the step asks of the program and the file system.
struct PVAddFacts {
    PVAddLineTests lineTests;
    // The local path of a row of the local browser; false without one.
    std::function<bool(long row, wxString& path)> localBrowserPath;
    // The remote browser shows another user's shared folder.
    std::function<bool()> remoteIsShared;
    // The name the remote browser lists for a service id, empty for none.
    std::function<wxString(const wxString& id)> listedName;
    // The account may upload (download).
    std::function<bool(bool upload)> accountAllows;
    // The folder can be read and written.
    std::function<bool(const wxString& folder)> folderUsable;
};

// One thing the list shows, in the order given.
struct PVAddShow {
    enum class Kind {
        DebugLog,      // `text`
        Activity,      // a line in the activity log: `text`
        Assert,        // a failed check the program goes on from: `text`
        MessageBox,    // `text` under `title`, a warning or an error
        OfferUpgrade,  // the account may not upload (`upload`) or download
        Setting,       // writes `text` under `key`
    };
    Kind kind = Kind::DebugLog;
    wxString text;
    wxString title;
    bool warning = false;
    bool upload = false;
    wxString key;
};

enum class PVAddNext {
    Skip,           // on to the next line
    Stop,           // the addition ends here
    AskProperties,  // the upload's properties dialog, then TakeUploadProperties
    Add,            // AddDecidedLine with the request
};

struct PVAddDecision {
    std::vector<PVAddShow> shows;
    PVAddNext next = PVAddNext::Skip;
    // AskProperties: the upload (its `name` is the path); Add: what to add.
    PVAddRequest request;
};

// The most top-level rows the list takes.
constexpr int kMostListedTransfers = 500;

// What one line of `item` leads to.
PVAddDecision DecideAddLine(const wxString& text, const CPVQueueItem& item, PVAddState& state,
                            const PVTransferQueue& queue, const PVAddFacts& facts);
// The answer of the properties dialog asked for `request`: null when it was
// cancelled.
PVAddDecision TakeUploadProperties(PVAddState& state, PVAddRequest request, const PVUploadProperties* chosen);
// Adds a decided request (the folder-add dialog and the folder chooser are
// asked through `prompts`) and starts it when the addition says so. A line
// that cannot be added errors its own transfer; the addition goes on. What
// it returns is to be shown.
std::vector<PVAddShow> AddDecidedLine(PVTransferQueue& queue, PVTransferHost& transfers,
                                      PVAddPrompts& prompts, PVAddState& state, const PVAddRequest& request);
