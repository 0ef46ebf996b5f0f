/*
 * Takes one line of a pending addition from its text to a queued transfer. DecideAddLine checks
 * the line and fills a request; when the decision is AskProperties, TakeUploadProperties completes
 * it with the user's answer; AddDecidedLine then makes the transfer. Messages, log lines and
 * setting changes are not carried out here but collected in order in the decision's shows for the
 * caller. The PVAddState passed along carries refusals, property answers and the count of
 * additions from one line to the next.
 */
#include "PVAddLineStep.h"

#include <wx/intl.h>

#include <exception>

#include "PVFileTransfer.h"
#include "PVLocalNames.h"

namespace {

// Keeps a reference to the decision's own list, so everything must be recorded before that
// decision is moved into a return value.
class Shows {
public:
    explicit Shows(PVAddDecision& decision) : m_shows(decision.shows) {}
    void Debug(const wxString& text) { Add(PVAddShow::Kind::DebugLog, text); }
    void Activity(const wxString& text) { Add(PVAddShow::Kind::Activity, text); }
    void Assert(const wxString& text) { Add(PVAddShow::Kind::Assert, text); }
    void Box(const wxString& text, const wxString& title, bool warning = false) {
        PVAddShow& show = Add(PVAddShow::Kind::MessageBox, text);
        show.title = title;
        show.warning = warning;
    }
    void OfferUpgrade(bool upload) { Add(PVAddShow::Kind::OfferUpgrade, wxString()).upload = upload; }
    void Setting(const wxString& key, const wxString& value) {
        Add(PVAddShow::Kind::Setting, value).key = key;
    }

private:
    // The returned reference points into the vector and holds only until the next entry is added;
    // callers fill in the extra fields at once.
    PVAddShow& Add(PVAddShow::Kind kind, const wxString& text) {
        PVAddShow show;
        show.kind = kind;
        show.text = text;
        m_shows.push_back(show);
        return m_shows.back();
    }
    std::vector<PVAddShow>& m_shows;
};

PVAddDecision Ends(PVAddDecision decision, PVAddNext next) {
    decision.next = next;
    return decision;
}

// An upload's path, destination and checks; false when the line goes no
// further (`decision.next` says where the addition goes).
bool DecideUpload(const PVAddLine& line, PVAddState& state, const PVAddFacts& facts,
                  PVAddDecision& decision) {
    Shows show(decision);
    PVAddRequest& request = decision.request;
    wxString path = line.path;
    // For a line that names a browser row, the lookup writes the real path into `path`. An unset
    // callback counts as a failed lookup.
    if (line.browserRow >= 0 && !(facts.localBrowserPath && facts.localBrowserPath(line.browserRow, path))) {
        show.Assert("A row of the local browser without a local browser");
        decision.next = PVAddNext::Skip;
        return false;
    }
    // The refusal is remembered in the state, so the box appears once per addition: three files
    // dropped on a shared folder give one box and three debug lines.
    if (!state.uploadRefused && facts.remoteIsShared && facts.remoteIsShared()) {
        show.Box(
            _("You cannot upload a file to another user's shared folder.\nPlease use the remote browser to "
              "choose a destination folder in your account."),
            _("Upload error"));
        state.uploadRefused = true;
    }
    if (state.uploadRefused) {
        show.Debug("warning: ignoring upload - destination folder is shared folder");
        decision.next = PVAddNext::Skip;
        return false;
    }
    show.Activity(_("New upload added, file: ") + path);
    // Stop rather than Skip: the allowance belongs to the account, not to this path, so the lines
    // after it would be refused too.
    if (!facts.accountAllows(true)) {
        show.OfferUpgrade(true);
        decision.next = PVAddNext::Stop;
        return false;
    }
    // The same test serves files and folders, chosen by the request's kind; a test that was not
    // supplied counts as "does not exist".
    const auto& exists = request.isFile ? facts.lineTests.fileExists : facts.lineTests.folderExists;
    if (!(exists && exists(path))) {
        show.Activity((request.isFile ? _("This file does not exist - unable to upload:")
                                      : _("This folder does not exist - unable to upload:")) +
                      path);
        decision.next = PVAddNext::Skip;
        return false;
    }
    request.name = path;
    request.destination = state.uploadDestination;
    return true;
}

// A download's name, destination and checks, as DecideUpload.
bool DecideDownload(const PVAddLine& line, PVAddState& state, const PVAddFacts& facts,
                    PVAddDecision& decision) {
    Shows show(decision);
    PVAddRequest& request = decision.request;
    // A bare "/" means that no folder has been chosen, and is caught before the access test so
    // that the user gets the fitting message. Either refusal is kept in the state, and later
    // downloads of the addition are then skipped without another box or access test.
    if (!state.downloadRefused && state.downloadFolder == "/") {
        show.Box(_("You cannot download a file before selecting a download location.\nPlease select a drive "
                   "and folder and retry."),
                 _("Download error"));
        state.downloadRefused = true;
    } else if (!state.downloadRefused && !facts.folderUsable(state.downloadFolder)) {
        show.Box(_("Could not access \"") + state.downloadFolder + "\"\n\n" +
                     _("You have no permisions to write or read in your incoming or local folder. Please "
                       "select a different one and try again."),
                 _("Download error"));
        state.downloadRefused = true;
    }
    if (state.downloadRefused) {
        show.Debug("warning: ignoring download - no write permision on incoming folder");
        decision.next = PVAddNext::Skip;
        return false;
    }
    wxString name = line.name;
    // The name comes from the line first, then from the remote browser's listing, and last from
    // the id. An empty listing stays empty here so that the id can still take over below.
    if (name.empty()) {
        const wxString listed = facts.listedName ? facts.listedName(line.id) : wxString();
        name = listed.empty() ? wxString() : SafeTopLevelName(listed);
    }
    // Told at the addition, with no name where neither the link nor the
    // remote browser gives one yet.
    show.Activity(_("New download added, id: ") + line.id + _(", destination file: ") + state.downloadFolder +
                  name);
    if (name.empty()) {
        name = line.id;  // until the download information gives its name
    }
    if (!facts.accountAllows(false)) {
        show.OfferUpgrade(false);
        decision.next = PVAddNext::Stop;
        return false;
    }
    request.name = name;
    request.id = line.id;
    request.destination = state.downloadFolder;
    return true;
}

// The addition's description, password and recipients go with its uploads.
PVAddDecision ReadyToAdd(PVAddDecision decision, const PVAddState& state) {
    PVAddRequest& request = decision.request;
    if (request.upload) {
        request.description = state.group.description;
        request.password = state.group.password;
        request.recipients = state.group.recipients;
        // Marks that the recipients meant for the top folder alone are kept apart; AddDecidedLine
        // sets them on the transfer it gets back.
        request.topFolderOnly = !state.group.topFolderRecipients.empty();
    }
    return Ends(std::move(decision), PVAddNext::Add);
}

}  // namespace

// Reads the queue but never changes it; only the state may change, through a remembered refusal.
// The checks run from the whole list down to the single line: room in the list, kind of line,
// checks of its direction, duplicates, and last the properties.
PVAddDecision DecideAddLine(const wxString& text, const CPVQueueItem& item, PVAddState& state,
                            const PVTransferQueue& queue, const PVAddFacts& facts) {
    PVAddDecision decision;
    Shows show(decision);
    // Uploads and downloads count together, and reaching the limit exactly already refuses the
    // line. It ends the addition because the next line would meet the same full list.
    if (queue.Rows().Counters(true).listed + queue.Rows().Counters(false).listed >= kMostListedTransfers) {
        show.Box(wxString::Format(_("There are %i files already queued.  Some transfers have to completed "
                                    "before adding more files to the queue."),
                                  kMostListedTransfers),
                 _("Error"));
        return Ends(std::move(decision), PVAddNext::Stop);
    }
    const PVAddLine line = ClassifyAddLine(text, facts.lineTests);
    if (line.kind == PVAddKind::Unknown) {
        show.Debug("Warning: trying to add unknown object to the file list: " + text + "\n");
        return Ends(std::move(decision), PVAddNext::Skip);
    }
    PVAddRequest& request = decision.request;
    request.upload = line.kind == PVAddKind::UploadFile || line.kind == PVAddKind::UploadFolder;
    request.isFile = line.kind == PVAddKind::UploadFile || line.kind == PVAddKind::DownloadFile;
    request.includeSubfolders = item.includesubfolders;
    // A negative size becomes 0; cast directly, -1 would turn into 18446744073709551615.
    request.size = item.size > 0 ? static_cast<uint64_t>(item.size) : 0;
    request.shared = item.shared || line.shared;
    request.quiet = item.quiet;
    const bool decided = request.upload ? DecideUpload(line, state, facts, decision)
                                        : DecideDownload(line, state, facts, decision);
    if (!decided) {
        return decision;
    }
    // Uploads are compared by local path and downloads by id, since a download's name may be a
    // mere fallback. Row 0 is a valid match, hence the test for >= 0.
    const wxString key = request.upload ? request.name : request.id;
    const long duplicate = queue.Rows().FindItem(key, &CPVFileTransfer::CompareItem);
    if (duplicate >= 0) {
        show.Activity(_("File ") + request.name + _(" not added to queue: duplicated"));
        show.Debug("File is duplicated (" + key + ")\n");
        show.Box(_("The file could not be added because it already exists with the name \"") +
                     queue.Rows().GetTransfer(duplicate)->GetDisplayName(true, true) + "\"",
                 _("Duplicated file"), true);
        return Ends(std::move(decision), PVAddNext::Skip);
    }
    // Asked last, so that the user is not shown a dialog for a line that would be refused anyway.
    // The request goes back complete except for the properties.
    if (request.upload && state.group.NeedsProperties(state.autoOpenProperties)) {
        return Ends(std::move(decision), PVAddNext::AskProperties);
    }
    return ReadyToAdd(std::move(decision), state);
}

// Second half of an upload that ended with AskProperties; `request` must be the one that decision
// carried. A null `chosen` means the dialog was cancelled: only this item is skipped, and the
// state stays as it was.
PVAddDecision TakeUploadProperties(PVAddState& state, PVAddRequest request,
                                   const PVUploadProperties* chosen) {
    PVAddDecision decision;
    decision.request = std::move(request);
    Shows show(decision);
    if (chosen == nullptr) {
        show.Debug("The extra data dialog was cancelled by the user, skipping this item.\n");
        return Ends(std::move(decision), PVAddNext::Skip);
    }
    // Must come before ReadyToAdd, which copies the description, password and recipients out of
    // the group into the request.
    state.group.Take(*chosen);
    if (chosen->oneEmail) {
        show.Debug("Applying recipients only to top folder, discarding for the rest\n");
    }
    // Takes effect at once for the remaining lines of this addition, while the recorded setting
    // keeps the choice for later ones.
    state.autoOpenProperties = !chosen->dontShowAgain;
    show.Setting("AutoOpenPropertiesOnAdd", chosen->dontShowAgain ? "No" : "Yes");
    return ReadyToAdd(std::move(decision), state);
}

// Returns only what is to be shown; success or failure has to be read from the queue's rows and
// from the count in the state.
std::vector<PVAddShow> AddDecidedLine(PVTransferQueue& queue, PVTransferHost& transfers,
                                      PVAddPrompts& prompts, PVAddState& state, const PVAddRequest& request) {
    PVAddDecision decision;
    Shows show(decision);
    CPVFileTransfer* added = nullptr;
    // `added` is captured by reference, so its value at the time of the throw decides. Still null,
    // there is no transfer to carry the error and an activity line reports it; once set, the
    // transfer stays in the queue and carries the reason.
    const auto fail = [&](const wxString& why) {
        if (added != nullptr) {
            added->SetError(why);
        } else {
            show.Activity(_("ERROR: Transfer for ") + request.destination + _(" couldn't be queued"));
        }
    };
    try {
        added = queue.Rows().AddTransfer(transfers, request, prompts);
        // Reached only when AddTransfer returns, so an addition that throws is not counted, while
        // a failure to start afterwards still is.
        ++state.added;
        // Set before the start below, so that the transfer has its recipients by the time it may
        // run.
        if (added != nullptr && !state.group.topFolderRecipients.empty()) {
            added->SetRecipients(state.group.topFolderRecipients);
        }
        if (added != nullptr && state.autoStart) {
            queue.Scheduler().TransferFile(added, true);
        }
    } catch (const wxString& problem) {
        fail(problem);
    } catch (const std::exception& problem) {
        fail(wxString::FromUTF8(problem.what()));
    }
    return decision.shows;
}
