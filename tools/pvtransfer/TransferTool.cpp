/*
 * Turns a command line into one transfer or join and answers its exit code. RunTransferTool hands
 * "downloads" on at once; for the other commands it parses the words into an Options value and
 * picks Download, Upload or Join by the first positional word. Download and Upload build a host,
 * give it a client, log in where an account is needed, and describe the transfer to the engine.
 * RunTransfer or RunFolder then sets limits, starts it, lets the host run it, reports, and waits
 * for every call to end before host and transfer are destroyed. Join needs no client: it only asks
 * the engine for the part lengths and joins local files.
 */
#include "TransferTool.h"

#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/memconf.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "ConsoleTransferHost.h"
#include "PVAPI.h"
#include "PVAPIEvent.h"
#include "PVFileTransfer.h"
#include "PVJoinParts.h"
#include "PVJoinPartsThread.h"
#include "PVLocalNames.h"
#include "PVMiscFunctions.h"
#include "PVTransferHost.h"
#include "PVTransferResults.h"
#include "QueueCommand.h"
#include "pvbuildconfig.h"

namespace pvtransfer {

namespace {

using ConsoleHost = ConsoleTransferHost;

// Filled by ParseOptions and then only read. positional[0] is the command word, so a command's own
// operands start at index 1.
struct Options {
    std::string endpoint = PV_REST_ENDPOINT;
    std::string caFile;
    std::string domain = PV_SERVICE_DOMAIN;
    std::string user;
    std::string folder = "0";
    std::string dir = ".";
    std::string url;
    uint64_t size = 0;
    // Kept apart from size because 0 is an accepted size and so cannot mean "not given".
    bool haveSize = false;
    int parts = 4;
    double limit = 0;
    bool overwrite = false;
    // Tells a folder download from a file download; folder alone cannot, since it starts as "0",
    // which upload uses as its destination when --folder is absent.
    bool folderGiven = false;
    bool shared = false;
    bool subfolders = false;
    int jobs = 0;  // 0: the application's defaults
    std::vector<std::string> positional;
};

void PrintUsage(std::ostream& out) {
    out << "usage: pv-transfer [--endpoint URL] [--cafile FILE] [--domain D] [--user EMAIL] COMMAND\n"
        << "  download ID -d DIR [--parts 1|4] [--limit KBPS]\n"
        << "  download --url URL --size N -d DIR [--parts 1|4] [--limit KBPS]\n"
        << "  download --folder ID -d DIR [--shared] [--subfolders] [--jobs N] [--parts 1|4] [--limit KBPS]\n"
        << "  upload FILE [--folder ID] [--limit KBPS]\n"
        << "  upload FOLDER [--folder ID] [--subfolders] [--jobs N] [--limit KBPS]\n"
        << "  join TARGET ID SIZE [--parts 1|4] [--overwrite]\n"
        << "  downloads -d DIR [--budget KBPS] [--max N] --url URL --size N [--url URL --size N ...]\n"
        << "The password is read from the environment variable PV_PASSWORD.\n";
}

// Answers 1, so a caller can return the call itself. The usage goes to `err` here, while --help
// prints it to `out`.
int Usage(std::ostream& err, const std::string& problem) {
    err << "error: " << problem << "\n";
    PrintUsage(err);
    return 1;
}

#ifdef PV_TRANSFER_TEST_STEPS
// Test builds only: stop for good at the named step, so that a test can
// kill the program exactly there.
void StopAtStep(const char* name) {
    const char* wanted = std::getenv("PV_TRANSFER_STOP_AT");
    if (wanted != nullptr && std::string(wanted) == name) {
        // endl flushes, so a watching test sees the step's name before the program blocks.
        std::cout << "step=" << name << std::endl;
        // pause() returns once a signal handler has run, so it is called again; only a signal that
        // ends the process gets out.
        for (;;) {
            pause();
        }
    }
}
#endif

// Takes decimal digits only. strtoull by itself would skip leading spaces and accept a sign, so
// "-1" would become 18446744073709551615; the digit check refuses it first and leaves `value`
// untouched.
bool ParseNumber(const std::string& text, uint64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // make a good number fail. "18446744073709551616", one past the largest, gives ERANGE and
    // false.
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;  // not past the largest number
}

// Answers an empty string on success, otherwise the problem to show; the options may then be
// partly filled. Options and positional words may come in any order, and when an option is
// repeated the last one counts.
std::string ParseOptions(const std::vector<std::string>& args, Options& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only words starting with "--", and "-d", are options. Another single-dash word such as
        // "-x" is kept as positional.
        if (arg.rfind("--", 0) != 0 && arg != "-d") {
            options.positional.push_back(arg);
            continue;
        }
        // Flags take no value, so they are handled before the value check; otherwise "--shared" as
        // the last word would be refused.
        if (arg == "--overwrite" || arg == "--shared" || arg == "--subfolders") {
            (arg == "--overwrite" ? options.overwrite
             : arg == "--shared"  ? options.shared
                                  : options.subfolders) = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            return arg + " needs a value";
        }
        // Steps over the value so the loop does not read it again. It is taken whatever it looks
        // like: "--user --shared" sets the user to "--shared".
        const std::string& value = args[++i];
        uint64_t number = 0;
        if (arg == "--endpoint") {
            options.endpoint = value;
        } else if (arg == "--cafile") {
            options.caFile = value;
        } else if (arg == "--domain") {
            options.domain = value;
        } else if (arg == "--user") {
            options.user = value;
        } else if (arg == "--folder") {
            options.folder = value;
            options.folderGiven = true;
        } else if (arg == "--jobs") {
            // 0 is refused because it stands for "not given" in Options. The upper bound also
            // keeps the cast to int exact.
            if (!ParseNumber(value, number) || number < 1 || number > 10) {
                return "--jobs is 1 to 10";
            }
            options.jobs = static_cast<int>(number);
        } else if (arg == "-d") {
            options.dir = value;
        } else if (arg == "--url") {
            options.url = value;
        } else if (arg == "--size") {
            if (!ParseNumber(value, options.size)) {
                return "--size needs a number of bytes";
            }
            options.haveSize = true;
        } else if (arg == "--parts") {
            // Compared as text, so "04" is refused and stoi below cannot throw.
            if (value != "1" && value != "4") {
                return "--parts is 1 or 4";
            }
            options.parts = std::stoi(value);
        } else if (arg == "--limit") {
            if (!ParseNumber(value, number)) {
                return "--limit needs kB/s";
            }
            options.limit = static_cast<double>(number);
        } else {
            return "unknown option " + arg;
        }
    }
    return std::string();
}

// The client is built with the host, and callers then pass it to that same host with SetAPI, so
// the host has to exist first.
std::unique_ptr<CPVAPI> MakeClient(const Options& options, ConsoleHost& host) {
    auto api = std::make_unique<CPVAPI>(wxString::FromUTF8(options.endpoint.c_str()), host);
    api->SetCAFile(options.caFile);
    api->SetServiceDomain(options.domain);
    return api;
}

// Call it after SetAPI, since callers pass *host.GetAPI(). On success the host holds the session
// key and a way to renew it; on failure the reason is already on `err`, and callers just return 1.
bool LogIn(const Options& options, CPVAPI& api, ConsoleHost& host, std::ostream& err) {
    const char* password = std::getenv("PV_PASSWORD");
    // An empty password counts as none. The null test must come before the pointer is read.
    if (options.user.empty() || password == nullptr || *password == '\0') {
        err << "error: --user EMAIL and the environment variable PV_PASSWORD are needed\n";
        return false;
    }
    libpvapi::AuthInfo auth;
    const libpvapi::ResultInfo result =
        api.GetClient().AuthLogin(PV_API_KEY, options.user, password, PV_VERSION_TEXT, &auth);
    if (result.GetResult() != libpvapi::LIBPVAPI_OK) {
        err << "error: " << result.GetResult() << ": " << result.GetErrorText() << "\n";
        return false;
    }
    host.SetSessionKey(auth.session_key);
    // A session that expires during a long transfer is renewed with the same
    // account, as the program does.
    host.relogin = [&api, user = options.user, secret = std::string(password)] {
        libpvapi::AuthInfo again;
        const libpvapi::ResultInfo renewed =
            api.GetClient().AuthLogin(PV_API_KEY, user, secret, PV_VERSION_TEXT, &again);
        return renewed.GetResult() == libpvapi::LIBPVAPI_OK ? again.session_key : std::string();
    };
    return true;
}

std::string AbsoluteFolder(const std::string& dir) {
    // DirName reads the whole text as a folder; otherwise the last part would count as a file name
    // and GetPath would drop it. With /work as the current folder, "out" gives "/work/out".
    wxFileName name = wxFileName::DirName(wxString::FromUTF8(dir.c_str()));
    name.MakeAbsolute();
    return std::string(name.GetPath().utf8_str());
}

// A plain id for an address download: the part files need one.
wxString IdForUrl(const std::string& url) {
    // Zero-padded to 16 hex digits, so each id has the same length: a hash of 255 gives
    // "u00000000000000ff". Equal addresses give equal ids within a run.
    return wxString::Format("u%016llx", static_cast<unsigned long long>(std::hash<std::string>()(url)));
}

wxString NameForUrl(const std::string& url) {
    // The query and fragment are cut first, so that a slash inside them is not taken for the last
    // one: "/a/b.zip?x=1/2" gives "b.zip", not "2". With neither present, the whole text is kept.
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    return SafeLocalName(wxString::FromUTF8(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str()));
}

// Prints the result of a single file and gives the exit code. An upload rests on the engine's
// error state alone; a download must also show its joined file on disk.
int Report(CPVFileTransfer& transfer, ConsoleHost& host, std::ostream& out, std::ostream& err, bool upload) {
    if (transfer.IsError()) {
        err << "error: " << transfer.GetErrorText().utf8_str() << "\n";
        return 1;
    }
    if (upload) {
        out << "path=" << transfer.GetLocalPath().utf8_str() << "\n";
        return 0;
    }
    const wxString path = host.JoinedPath();
    struct stat info {};
    // The order matters: st_size is read only after stat has filled `info`. A file of 999 bytes
    // where 1000 were expected is reported as not whole.
    if (path.empty() || stat(path.fn_str(), &info) != 0 ||
        static_cast<uint64_t>(info.st_size) != transfer.GetSize()) {
        err << "error: the file is not whole\n";
        return 1;
    }
    out << "path=" << path.utf8_str() << "\n";
    // The benchmarks time the join apart from the download.
    out << "join_seconds=" << host.JoinSeconds() << "\n";
    return 0;
}

// Every file of the tree is finished; prints the folder and its file count.
int ReportFolder(CPVFileTransfer& folder, ConsoleHost& host, std::ostream& out, std::ostream& err) {
    static_cast<void>(host);
    if (folder.IsError() || !folder.IsFinished(false)) {
        err << "error: " << folder.FirstErrorText().utf8_str() << "\n";
        return 1;
    }
    std::vector<CPVFileTransfer*> running;
    int finished = 0;
    // CountTransfers also fills `running` and `finished`, but only its returned total is printed.
    const int files = folder.CountTransfers(running, finished);
    // An uploaded tree is named by its remote id, a downloaded one by its local folder.
    if (folder.IsUpload()) {
        out << "folder=" << folder.GetRemoteID().utf8_str() << "\n";
    } else {
        out << "path=" << folder.GetLocalPath().utf8_str() << "\n";
    }
    out << "files=" << files << "\n";
    return 0;
}

// Runs a whole tree to its end. The limits go to the host, before Start, because they are meant
// for the child transfers rather than for the folder itself.
int RunFolder(CPVFileTransfer& folder, ConsoleHost& host, std::ostream& out, std::ostream& err,
              const Options& options) {
    // Without --jobs, one upload or two downloads run at a time; --jobs 3 gives 3 either way.
    const int defaultJobs = folder.IsUpload() ? 1 : 2;
    host.SetUserEmail(wxString::FromUTF8(options.user.c_str()));
    host.SetChildLimits(options.jobs > 0 ? options.jobs : defaultJobs, options.parts,
                        static_cast<float>(options.limit));
    folder.Start();
    host.Run(folder);
    const int code = ReportFolder(folder, host, out, err);
    host.Drain();
    host.WaitAllEnded();
    return code;
}

// Runs one file to its end. The part and speed limits are set before Start so that they hold from
// the beginning.
int RunTransfer(CPVFileTransfer& transfer, ConsoleHost& host, std::ostream& out, std::ostream& err,
                const Options& options, bool upload) {
    transfer.SetMostParts(options.parts);
    transfer.SetSpeedLimit(static_cast<float>(options.limit));
    transfer.Start();
    host.Run(transfer);
    // The code is kept rather than returned at once: Drain and WaitAllEnded must run after a
    // failure too, because the caller destroys the transfer and the host when this returns.
    const int code = Report(transfer, host, out, err, upload);
    host.Drain();
    host.WaitAllEnded();
    return code;
}

// Picks one of three sources: an address, a folder or a file id. --url wins when --folder is given
// too, and it alone needs no login. The host is declared first so that it is destroyed after the
// transfers that use it.
int Download(const Options& options, std::ostream& out, std::ostream& err) {
    ConsoleHost host(err);
#ifdef PV_TRANSFER_TEST_STEPS
    host.onJoinStep = StopAtStep;
#endif
    host.SetAPI(MakeClient(options, host));
    const wxString folder = wxString::FromUTF8(AbsoluteFolder(options.dir).c_str());
    std::unique_ptr<CPVFileTransfer> transfer;
    if (!options.url.empty()) {
        if (!options.haveSize) {
            return Usage(err, "download --url needs --size");
        }
        std::string why;
        // The id and the local name below are made from this result, not from the typed text, so
        // "HTTPS" and "https" in the scheme lead to the same id.
        const std::string address = AddressToFetch(options.url, *host.GetAPI(), why);
        if (address.empty()) {
            err << "error: " << why << "\n";
            return 1;
        }
        transfer = std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                               .Url(wxString::FromUTF8(address.c_str()))
                                                               .File(IdForUrl(address))
                                                               .Destination(folder)
                                                               .Size(options.size));
        // The id is only a hash, so the local name is taken from the address itself.
        transfer->SetLocalFileName(NameForUrl(address));
        transfer->SetSizeKnown(options.size);
    } else if (options.folderGiven) {
        // Only the command word may be there, as the folder's id came with --folder.
        if (options.positional.size() != 1) {
            return Usage(err, "download --folder takes no file id");
        }
        if (!LogIn(options, *host.GetAPI(), host, err)) {
            return 1;
        }
        // Known by its id only: the folder asks for its name first.
        const wxString id = wxString::FromUTF8(options.folder.c_str());
        // May live on the stack because RunFolder returns only after every call has ended.
        CPVFileTransfer tree(host, CPVFileTransfer::Download()
                                       .Url(id)
                                       .File(id)
                                       .Destination(folder)
                                       .Shared(options.shared)
                                       .IsFile(false)
                                       .IncludeSubfolders(options.subfolders));
        return RunFolder(tree, host, out, err, options);
    } else {
        if (options.positional.size() != 2) {
            return Usage(err, "download takes one file id");
        }
        if (!LogIn(options, *host.GetAPI(), host, err)) {
            return 1;
        }
        const wxString id = wxString::FromUTF8(options.positional[1].c_str());
        transfer = std::make_unique<CPVFileTransfer>(
            host, CPVFileTransfer::Download().Url(id).File(id).Destination(folder));
    }
    return RunTransfer(*transfer, host, out, err, options, false);
}

// Sends a file or a folder, decided by what the path is on disk. Without --folder it goes to
// folder "0".
int Upload(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.positional.size() != 2) {
        return Usage(err, "upload takes one file or folder");
    }
    ConsoleHost host(err);
    host.SetAPI(MakeClient(options, host));
    if (!LogIn(options, *host.GetAPI(), host, err)) {
        return 1;
    }
    std::string source = options.positional[1];
    // wxFileName reads "photos/" as a folder with an empty name, so "photos//" is cut to "photos"
    // to keep the last name. The size test leaves "/" itself alone.
    while (source.size() > 1 && source.back() == '/') {
        source.pop_back();
    }
    wxFileName path(wxString::FromUTF8(source.c_str()));
    path.MakeAbsolute();
    const wxString destination = wxString::FromUTF8(options.folder.c_str());
    // A path that does not exist is not a folder either, so it goes on as a single file and Report
    // gives the transfer's error.
    if (wxDirExists(path.GetFullPath())) {
        CPVFileTransfer tree(host, CPVFileTransfer::Upload()
                                       .Path(path.GetFullPath())
                                       .Destination(destination)
                                       .IsFile(false)
                                       .IncludeSubfolders(options.subfolders));
        return RunFolder(tree, host, out, err, options);
    }
    CPVFileTransfer transfer(host,
                             CPVFileTransfer::Upload().Path(path.GetFullPath()).Destination(destination));
    return RunTransfer(transfer, host, out, err, options, true);
}

// Joins part files already on disk, with no login. The part lengths depend on SIZE and --parts, so
// both must match the download that wrote the parts.
int Join(const Options& options, std::ostream& out, std::ostream& err) {
    uint64_t size = 0;
    // The count is tested first, so index 3 is read only when it exists.
    if (options.positional.size() != 4 || !ParseNumber(options.positional[3], size)) {
        return Usage(err, "join takes TARGET ID SIZE");
    }
    // The plan of a download of that size, as the engine makes it.
    ConsoleHost host(err);
    // This transfer is never started; it serves only to work out the lengths. SetMostParts has to
    // come before PlanParts, which uses it.
    CPVFileTransfer plan(
        host, CPVFileTransfer::Download().Url("https://localhost/x").File("x").Destination("/").Size(size));
    plan.SetMostParts(options.parts);
    plan.PlanParts();
    PVJoinRequest request;
    wxFileName target(wxString::FromUTF8(options.positional[1].c_str()));
    target.MakeAbsolute();
    request.target = target.GetFullPath();
    request.id = wxString::FromUTF8(options.positional[2].c_str());
    request.overwrite = options.overwrite;
    // The lengths are added in part order, the order in which the plan numbers them.
    for (int i = 0; i < plan.GetPartCount(); ++i) {
        request.lengths.push_back(plan.PlannedPartLength(i));
    }
#ifdef PV_TRANSFER_TEST_STEPS
    request.onStep = StopAtStep;
#endif
    const PVJoinResult result = JoinParts(request);
    if (result.outcome != PVJoinOutcome::Joined) {
        err << "error: " << result.log.utf8_str();
        return 1;
    }
    out << "path=" << result.path.utf8_str() << "\n";
    return 0;
}

}  // namespace

// Sets up logging and settings, then runs one command. Each path answers an exit code, and the
// commands' results go to `out` apart from the errors on `err`.
int RunTransferTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // SetActiveTarget hands back the old target, which the caller must delete; Set below does the
    // same. Log lines go to stderr and so stay out of the "path=" output.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // Settings live in memory only, so a run neither reads nor changes any saved on the machine.
    delete wxConfigBase::Set(new wxMemoryConfig);
    // Checked before ParseOptions, which keeps just one --url and does not know --budget or --max.
    // The word must come first here, while the other commands may follow their options.
    if (!args.empty() && args[0] == "downloads") {
        return RunDownloadsCommand(std::vector<std::string>(args.begin() + 1, args.end()), out, err,
                                   std::cin);
    }
    // Asked before parsing, where "--help" would be refused as an option.
    if (AsksForHelp(args)) {
        PrintUsage(out);
        return 0;
    }
    Options options;
    const std::string problem = ParseOptions(args, options);
    if (!problem.empty()) {
        return Usage(err, problem);
    }
    // Guards the read of positional[0] below, for example when only options were given.
    if (options.positional.empty()) {
        return Usage(err, "no command given");
    }
    const std::string& command = options.positional[0];
    if (command == "download") {
        return Download(options, out, err);
    }
    if (command == "upload") {
        return Upload(options, out, err);
    }
    if (command == "join") {
        return Join(options, out, err);
    }
    return Usage(err, "unknown command " + command);
}

}  // namespace pvtransfer
