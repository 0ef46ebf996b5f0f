// pv-transfer downloads: several downloads in one transfer queue, started and
// shared under one budget as the program's list does, with "pause" and
// "resume" (and "stop", which deletes every row) lines read from standard input.

#include "QueueCommand.h"

#include <algorithm>

#include <wx/filename.h>

#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleTransferHost.h"
#include "PVAPI.h"
#include "PVAPIThread.h"
#include "PVFileTransfer.h"
#include "PVLocalNames.h"
#include "PVTransferQueue.h"
#include "PVTransferResults.h"
#include "pvbuildconfig.h"

namespace pvtransfer {

namespace {

// A line from standard input, delivered into the event loop.
const wxEventType kConsoleCommand = wxNewEventType();

// Joins the transfers' host and the queue's host in one object, so that each side reaches the
// other through it. Calls from a transfer go on to the queue's scheduler or rows; questions from
// the queue are answered with fixed values or from the two public numbers below.
class QueueConsoleHost : public ConsoleTransferHost, public PVTransferQueueHost {
public:
    // The base is built first, so the error stream is in place before the queue receives this
    // object.
    explicit QueueConsoleHost(std::ostream& err) : ConsoleTransferHost(err), queue(*this) {}

    // PVTransferHost: the list's calls go to the queue.
    void FinishedTransfer(CPVFileTransfer& transfer) override {
        queue.Scheduler().FinishedTransfer(&transfer);
    }
    bool TransferFile(CPVFileTransfer& transfer) override {
        return queue.Scheduler().TransferFile(&transfer, true);
    }
    void RefreshTransfer(CPVFileTransfer& transfer) override {
        queue.Rows().RefreshTransfer(&transfer, false);
    }
    std::shared_ptr<PVRateCell> GetDirectionBudget(bool upload) override {
        return queue.Scheduler().GetDirectionBudget(upload);
    }
    void DebugLog(const wxString& text) override { ConsoleTransferHost::DebugLog(text); }

    // PVTransferQueueHost
    bool IsRunning() override { return true; }
    // Answers yes although this command makes no login: its downloads are given as plain
    // addresses.
    bool IsLoggedIn() override { return true; }
    // The direction is ignored here and in the budget below, so uploads and downloads would get
    // the same figure.
    int GetMaxSimultaneous(bool) override { return most; }
    int GetSpeedBudget(bool) override { return budget; }
    void SetCurrentSpeed(bool, float) override {}
    bool ReadFlag(const wxString& key, bool fallback) override {
        // Rows stay when done, so that each can be reported.
        return key == "AutoClearCompletedTransfers" ? false : fallback;
    }
    // The queue's messages count as not popping up, so they go to the debug log and appear only
    // when PV_TRANSFER_DEBUG is set.
    void ShowMessage(const wxString& text) override { ConsoleTransferHost::ShowMessage(text, false); }
    void ShowMessage(const wxString& text, bool popup) override {
        ConsoleTransferHost::ShowMessage(text, popup);
    }
    // Answers yes without asking, since standard input carries commands and not replies.
    bool ConfirmCancelActive() override { return true; }

    PVTransferQueue queue;
    // This and the budget are overwritten from the options before the first row is inserted.
    int most = 2;
    int budget = 0;
};

// The downloads keep the order of the command line, and their position becomes part of the id each
// row gets.
struct QueueOptions {
    std::string caFile;
    std::string domain = PV_SERVICE_DOMAIN;
    std::string dir = ".";
    int parts = 4;
    int most = 2;
    int budget = 0;
    std::vector<std::pair<std::string, uint64_t>> downloads;  // address, size
};

void PrintQueueUsage(std::ostream& out) {
    out << "usage: pv-transfer downloads -d DIR [--budget KBPS] [--max N] [--parts 1|4] [--cafile FILE]\n"
        << "                             --url URL --size N [--url URL --size N ...]\n"
        << "Lines \"pause\" and \"resume\" on standard input pause and resume every row.\n";
}

int QueueUsage(std::ostream& err, const std::string& problem) {
    err << "error: " << problem << "\n";
    PrintQueueUsage(err);
    return 1;
}

bool ParseCount(const std::string& text, uint64_t& value) {
    // 19 digits stay below the uint64_t limit of about 1.8e19, so stoull can't throw for range.
    // The digit test also keeps out the signs and leading blanks that stoull would accept.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = std::stoull(text);
    return true;
}

// Returns the text of the first problem, or an empty string when all is well. Options read before
// a problem are already stored, so the caller must drop the whole set on an error.
std::string ParseQueueOptions(const std::vector<std::string>& args, QueueOptions& options) {
    std::string pendingUrl;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Each option here takes a value, so arguments are read in pairs and a name left over at
        // the end is an error. Help is dealt with before this runs.
        if (i + 1 >= args.size()) {
            return arg + " needs a value";
        }
        const std::string& value = args[++i];
        uint64_t number = 0;
        if (arg == "-d") {
            options.dir = value;
        } else if (arg == "--cafile") {
            options.caFile = value;
        } else if (arg == "--domain") {
            options.domain = value;
        } else if (arg == "--url") {
            // An address waits here until its size arrives, and a second one in the meantime is
            // refused. Thus "--url A --size 5" makes one download, while "--url A --url B" fails
            // and names A.
            if (!pendingUrl.empty()) {
                return "--url " + pendingUrl + " needs --size";
            }
            pendingUrl = value;
        } else if (arg == "--size" && ParseCount(value, number)) {
            if (pendingUrl.empty()) {
                return "--size follows a --url";
            }
            options.downloads.emplace_back(pendingUrl, number);
            // Clearing it marks the pair as complete; a further --size without a new address is
            // then refused.
            pendingUrl.clear();
        } else if (arg == "--budget" && ParseCount(value, number) && number < 100000000) {
            // The bound in the condition, at most 99999999, keeps the value within int.
            options.budget = static_cast<int>(number);
        } else if (arg == "--max" && ParseCount(value, number) && number >= 1 && number <= 10) {
            options.most = static_cast<int>(number);
        } else if (arg == "--parts" && (value == "1" || value == "4")) {
            options.parts = std::stoi(value);
        } else {
            // The value checks are part of the conditions above, so a known option with a bad
            // value lands here too: "--max 11" gives "bad option --max 11".
            return "bad option " + arg + " " + value;
        }
    }
    // Catches an address at the very end, which no later option could complete.
    if (!pendingUrl.empty()) {
        return "--url " + pendingUrl + " needs --size";
    }
    if (options.downloads.empty()) {
        return "no download given";
    }
    return std::string();
}

wxString IdOf(const std::string& url, size_t index) {
    // The hash is cut to 48 bits, which is 12 hex digits, and padded to 14. Index 3 thus gives
    // "q0300" and 12 digits, 17 characters in all. The index keeps the ids apart when the same
    // address is given twice.
    return wxString::Format(
        "q%02zu%014llx", index,
        static_cast<unsigned long long>(std::hash<std::string>()(url) & 0xffffffffffffULL));
}

wxString NameOf(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    return SafeLocalName(wxString::FromUTF8(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str()));
}

// A row in error counts as done, since otherwise one failed download would keep the loop waiting.
// An empty list is done as well, which lets the loop end once "stop" has removed the rows.
bool AllDone(const PVTransferQueue& queue) {
    for (long row = 0; row < queue.Rows().GetRowCount(); ++row) {
        const CPVFileTransfer* transfer = queue.Rows().GetTransfer(row);
        if (!transfer->IsFinished(false) && !transfer->IsError()) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string AddressToFetch(const std::string& url, const libpvapi::ServiceAPI& client, std::string& why) {
    // An empty reason means that the address is accepted. On a refusal the caller gets an empty
    // string and finds the cause in "why".
    why = client.RefusedDownloadAddress(url);
    if (!why.empty()) {
        return std::string();
    }
    std::string address = url;
    const size_t colon = address.find(':');
    std::transform(address.begin(), address.begin() + static_cast<std::ptrdiff_t>(colon), address.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return address;
}

bool AsksForHelp(const std::vector<std::string>& args) {
    // "-h" counts in first place alone, "--help" anywhere, even where an option's value would
    // stand.
    return (!args.empty() && args[0] == "-h") || std::find(args.begin(), args.end(), "--help") != args.end();
}

// Fills the queue, starts it and then handles events on this thread until each row is finished or
// in error. Only then are the files on disk checked and the paths printed.
int RunDownloadsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                        std::istream& in) {
    if (AsksForHelp(args)) {
        PrintQueueUsage(out);
        return 0;
    }
    QueueOptions options;
    const std::string problem = ParseQueueOptions(args, options);
    if (!problem.empty()) {
        return QueueUsage(err, problem);
    }
    QueueConsoleHost host(err);
    host.most = options.most;
    host.budget = options.budget;
    auto api = std::make_unique<CPVAPI>(wxString::FromUTF8(PV_REST_ENDPOINT), host);
    api->SetCAFile(options.caFile);
    api->SetServiceDomain(options.domain);
    // Must come before the rows are made, because checking each address asks the host for this
    // object.
    host.SetAPI(std::move(api));
    // DirName takes the whole text as a folder; otherwise the last component could pass for a file
    // name. MakeAbsolute then resolves a relative folder such as the default "." against the
    // current directory.
    wxFileName folder = wxFileName::DirName(wxString::FromUTF8(options.dir.c_str()));
    folder.MakeAbsolute();
    PVTransferQueue& queue = host.queue;
    // Nothing is started inside this loop, so one refused address ends the command before any
    // download has begun.
    for (size_t i = 0; i < options.downloads.size(); ++i) {
        const auto& [given, size] = options.downloads[i];
        std::string why;
        const std::string url = AddressToFetch(given, *host.GetAPI(), why);
        if (url.empty()) {
            err << "error: " << why << "\n";
            return 1;
        }
        auto transfer = std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                                    .Url(wxString::FromUTF8(url.c_str()))
                                                                    .File(IdOf(url, i))
                                                                    .Destination(folder.GetPath())
                                                                    .Size(size));
        // Name, size and parts are set before the row is inserted, because the queue owns the
        // transfer afterwards and this pointer is empty.
        transfer->SetLocalFileName(NameOf(url));
        transfer->SetSizeKnown(size);
        transfer->SetMostParts(options.parts);
        queue.Rows().InsertRow(std::move(transfer));
    }

    // Standard input: each line becomes a command event in the loop.
    std::thread reader([&host, &in] {
        std::string line;
        // The end of the input posts no event; the downloads run on without further commands.
        while (std::getline(in, line)) {
            CPVAPIEvent command(kConsoleCommand);
            command.SetMessage(wxString::FromUTF8(line.c_str()));
            host.Events().Post(command);
        }
    });
    reader.detach();

    // The rows are all in place by now, so the scheduler sees the complete list when it applies
    // the limit and the budget.
    queue.Scheduler().StartItems();
    while (!AllDone(queue)) {
        std::unique_ptr<CPVAPIEvent> event = host.Events().Next();
        const wxEventType type = event->GetEventType();
        CPVFileTransfer* transfer = event->GetResultTransfer();
        // Handled ahead of the row lookup, since a console line belongs to no transfer and would
        // be dropped there.
        if (type == kConsoleCommand) {
            // Blanks around the word don't matter, and a line that matches no command is ignored
            // without a message.
            const wxString command = event->GetMessage().Strip(wxString::both);
            if (command == "pause") {
                queue.Scheduler().StopItems();
                out << "paused" << std::endl;
            } else if (command == "resume") {
                queue.Scheduler().StartItems();
                out << "resumed" << std::endl;
            } else if (command == "stop") {
                queue.Rows().ClearQueue();
                out << "stopped" << std::endl;
            }
            continue;
        }
        // An event can arrive after its row was deleted, so the list is asked before the transfer
        // is used. Such late events still have to be worked through, for the sake of the workers
        // behind them.
        if (transfer == nullptr || !queue.Rows().IsInList(transfer)) {
            if (type == wxEVT_PV_API_RESULT && event->GetResultThread() != nullptr) {
                CPVAPIThread* worker = event->GetResultThread();
                // A deleted transfer hears of its workers' ends until none is left.
                queue.Rows().DeleteMarkedTransfer(transfer, worker);
                // The same order as for a listed row below: the worker leaves the host's list and
                // is then acknowledged. It must not be used after that.
                host.RemoveThread(worker);
                worker->Acknowledge(true);
            } else if (type == wxEVT_PV_JOIN_FINISHED) {
                // The end of a join has no worker to name, hence the null.
                queue.Rows().DeleteMarkedTransfer(transfer, nullptr);
            }
            continue;
        }
        if (type == wxEVT_PV_API_RESULT) {
            CPVAPIThread* worker = event->GetResultThread();
            // The result goes into the transfer first, so that the refresh and the test for
            // activity below see the new state.
            ApplyTransferResult(*transfer, *event);
            host.RemoveThread(worker);
            worker->Acknowledge(true);
            queue.Rows().RefreshTransfer(transfer, true);
            // While the transfer is still active it keeps its place; another is started only when
            // this result has ended its activity.
            if (!transfer->IsActive()) {
                queue.Scheduler().StartNextTransfer(false);
            }
        } else if (type == wxEVT_PV_TRANSFER_PROGRESS) {
            ApplyTransferProgress(*transfer, *transfer, *event);
            queue.Rows().RefreshTransfer(transfer, true);
        } else if (type == wxEVT_PV_JOIN_FINISHED) {
            // The outcome is stored in the transfer before the scheduler hears of it.
            ApplyJoinResult(*transfer, *event);
            queue.Scheduler().JoinFinished(transfer);
        }
    }
    int code = 0;
    // Goes on after an error, so that each row gets its line, and a single failure is enough for
    // exit code 1. After "stop" has emptied the list, nothing is printed and the code stays 0.
    for (long row = 0; row < queue.Rows().GetRowCount(); ++row) {
        const CPVFileTransfer* transfer = queue.Rows().GetTransfer(row);
        struct stat info {};
        const wxString path = transfer->GetLocalPath();
        if (transfer->IsError()) {
            err << "error: " << transfer->GetErrorText().utf8_str() << "\n";
            code = 1;
        } else if (stat(path.fn_str(), &info) != 0 ||
                   static_cast<uint64_t>(info.st_size) != transfer->GetSize()) {
            // A row without an error is still checked on disk: with a size of 1000, a file of 999
            // bytes or one that can't be found is reported here.
            err << "error: " << path.utf8_str() << " is not whole\n";
            code = 1;
        } else {
            // The path is worth printing because it may differ from the name in the address: the
            // host answers Rename when a target already exists.
            out << "path=" << path.utf8_str() << "\n";
        }
    }
    // The host is a local of this function, so its events and workers are seen to before the
    // return destroys it.
    host.Drain();
    host.WaitAllEnded();
    return code;
}

}  // namespace pvtransfer
