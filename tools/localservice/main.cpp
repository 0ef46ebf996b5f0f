// pv-localservice: runs the local stand-in service until SIGINT or SIGTERM.
// Prints "port=<n>" and "ca=<path>" once it answers.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Accounts.h"
#include "ContentStore.h"
#include "LocalService.h"
#include "TransferModel.h"

namespace {

// The caller picks the stream: --help prints to stdout and exits with 0, while a bad option prints
// to stderr and exits with 2, which keeps the help out of the "port=" lines a script reads from
// stdout.
void PrintUsage(std::ostream& out) {
    out << "usage: pv-localservice [--port N] [--bind ADDRESS] [--tls-dir DIR]\n"
           "                       [--cert FILE --key FILE --ca FILE] [--rest-path PATH]\n"
           "                       [--account EMAIL:PASSWORD]... [--accounts FILE]\n"
           "                       [--business-account EMAIL:PASSWORD]...\n"
           "                       [--data-dir DIR [--reset]] [--demo-content] [--demo-file PATH]\n"
           "  --bind      loopback address to listen on (default 127.0.0.1)\n"
           "  --port      port (default 0: any free port)\n"
           "  --tls-dir   folder for the generated ca.pem, server.pem and server.key\n"
           "              (default ./localservice-tls)\n"
           "  --accounts  file with one EMAIL:PASSWORD per line (# starts a comment);\n"
           "              it must be readable by its owner only (chmod 600)\n"
           "  --account   one account on the command line, where every user's ps\n"
           "              shows it: for throw-away passwords only\n"
           "  --business-account  the same for a business account, whose top-level\n"
           "              folders can be business-shared\n"
           "  --data-dir  folder that keeps the accounts' files, folders, contacts,\n"
           "              links and uploads (unfinished ones with the bytes received)\n"
           "              from one start to the next (default: a temporary folder\n"
           "              removed when the service stops)\n"
           "  --reset     start empty: remove what the data folder kept\n"
           "  --demo-content  give every account a few folders and files to browse\n"
           "              (on a start with nothing kept)\n"
           "  --demo-file  give every account a copy of PATH in its root folder, under\n"
           "              PATH's name, to hand out by link (a kept copy with the same\n"
           "              bytes is used again); prints demo_file=ID for each\n"
           "              (may be given more than once)\n"
           "  --request-log  append a line per request received to FILE (made 0600):\n"
           "              serial, method, host, target (secrets masked as the program's\n"
           "              log masks them; the token of an upload or download address as\n"
           "              a fingerprint \"#\" and 8 hex digits), status and, for a piece of\n"
           "              an upload, its Content-Range (\"bytes FIRST-LAST/TOTAL\"), for a\n"
           "              request of a range, its Range (\"bytes=FIRST-[LAST]\")\n";
}

// Each failure prints its own message and returns false, which main turns into exit code 2. The
// permission check comes before the file is opened, so a refused file is not read.
bool ReadAccounts(const std::string& path, std::vector<std::pair<std::string, std::string>>& accounts) {
    // Passwords stay private: a file others may read is refused.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        std::cerr << "pv-localservice: cannot read " << path << "\n";
        return false;
    }
    // The mask covers every group and other bit, not just reading: 0600 gives 0 and passes, while
    // 0640 leaves 0040 and is refused.
    if ((info.st_mode & 0077) != 0) {
        std::cerr << "pv-localservice: " << path << " holds passwords and must be readable by its owner only"
                  << " (chmod 600)\n";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "pv-localservice: cannot read " << path << "\n";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    int bad_line = 0;
    // bad_line is filled in by the parser so that the message can point at the line, as in
    // "accounts.txt:3: expected EMAIL:PASSWORD".
    if (!pvlocal::ParseAccounts(text.str(), accounts, &bad_line)) {
        std::cerr << "pv-localservice: " << path << ":" << bad_line << ": expected EMAIL:PASSWORD\n";
        return false;
    }
    return true;
}

// A few folders and files for an account, so that a demo has something to show.
void AddDemoContent(pvlocal::LocalService& service, const std::string& email) {
    service.WithModel([&email](pvlocal::ServiceModel& model) {
        // Folders are filed under the key made from the email, whereas AddFile below takes the
        // email itself.
        const std::string owner = pvlocal::OwnerKey(email);
        pvlocal::StoredFolder& documents =
            model.Content().AddFolder(owner, "Documents", pvlocal::kRootFolderId);
        documents.shared = true;
        // The id is kept because "Summer" goes inside "Photos" and not in the root folder.
        const std::string photos = model.Content().AddFolder(owner, "Photos", pvlocal::kRootFolderId).id;
        model.Content().AddFolder(owner, "Summer", photos);
        model.Transfers().AddFile(email, "Welcome.txt", "Welcome to the local Parcelvia service.\n");
        model.Transfers().AddFile(email, "notes.txt", "Things to do.\n").folder_id = documents.id;
    });
}

// Whether a stored body holds the same bytes as the local file at `path`.
bool SameBytes(const pvlocal::FileBody& body, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> local(1 << 20);
    std::vector<char> stored(local.size());
    uint64_t offset = 0;
    while (in) {
        in.read(local.data(), static_cast<std::streamsize>(local.size()));
        // The last block is usually short, and reading it sets the end-of-file state that ends the
        // loop; gcount tells how many bytes of the buffer are valid.
        const auto count = static_cast<size_t>(in.gcount());
        // A stored body that ends early gives fewer bytes than asked for and counts as different.
        if (body.Read(offset, stored.data(), count) != count ||
            !std::equal(local.begin(), local.begin() + count, stored.begin())) {
            return false;
        }
        offset += count;
    }
    // The loop only proves that the local bytes are a prefix of the body; the size check rules out
    // a longer body, and bad() a read error that cut the comparison short.
    return !in.bad() && offset == body.size();
}

// A copy of a local file for an account, so that a demo can hand out a link
// to bytes it can compare with; its id. A copy kept from an earlier start
// serves again.
std::string AddDemoFile(pvlocal::LocalService& service, const std::string& email, const std::string& path) {
    // The stored name is the last part of the path: "/tmp/demo/pic.jpg" becomes "pic.jpg", and a
    // path without a slash is used as it is.
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return service.WithModel([&](pvlocal::ServiceModel& model) {
        // Only the account's root folder is searched, so a copy that sits in another folder is not
        // found and a new one is added. The cheap name test goes first, which limits the byte
        // comparison to files of the same name.
        for (const pvlocal::StoredFile* file : model.Transfers().FilesIn(email, pvlocal::kRootFolderId)) {
            if (file->name == name && file->bytes && SameBytes(*file->bytes, path)) {
                return file->id;
            }
        }
        return model.Transfers().AddFileCopy(email, name, path).id;
    });
}

}  // namespace

int main(int argc, char** argv) {
    pvlocal::ServiceOptions options;
    std::vector<std::pair<std::string, std::string>> accounts;
    std::vector<std::pair<std::string, std::string>> businessAccounts;
    bool demoContent = false;
    std::vector<std::string> demoFiles;
    std::string requestLog;
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Options without a value are handled first and continue; whatever gets past them needs a
    // following argument. An unknown option is therefore reported here when it is last, and at the
    // end of the chain otherwise. A new option without a value has to go above the check for a
    // missing one.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(std::cout);
            return 0;
        }
        if (arg == "--demo-content") {
            demoContent = true;
            continue;
        }
        if (arg == "--reset") {
            options.reset_data = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            std::cerr << "pv-localservice: unknown option or missing value: " << arg << "\n";
            PrintUsage(std::cerr);
            return 2;
        }
        // Steps over the value, so the loop does not take it for an option. It is used as it
        // stands, even when it begins with "--".
        const std::string& value = args[++i];
        if (arg == "--port") {
            try {
                size_t used = 0;
                options.port = std::stoi(value, &used);
                // stoi stops at the first character that is not a digit: "80x" gives 80 with used
                // at 2 against a size of 3, and is refused. Text without a number and numbers too
                // big for an int make stoi throw, and the throw here joins them in the same
                // handler.
                if (used != value.size() || options.port < 0 || options.port > 65535) {
                    throw std::out_of_range(value);
                }
            } catch (const std::exception&) {
                std::cerr << "pv-localservice: bad port: " << value << "\n";
                return 2;
            }
        } else if (arg == "--bind") {
            options.bind_address = value;
        } else if (arg == "--tls-dir") {
            options.tls_dir = value;
        } else if (arg == "--cert") {
            options.cert_file = value;
        } else if (arg == "--key") {
            options.key_file = value;
        } else if (arg == "--ca") {
            options.ca_file = value;
        } else if (arg == "--demo-file") {
            demoFiles.push_back(value);
        } else if (arg == "--request-log") {
            requestLog = value;
        } else if (arg == "--data-dir") {
            options.data_dir = value;
        } else if (arg == "--rest-path") {
            options.rest_path = value;
        } else if (arg == "--account") {
            std::pair<std::string, std::string> account;
            if (!pvlocal::SplitAccount(value, account)) {
                std::cerr << "pv-localservice: --account takes EMAIL:PASSWORD\n";
                return 2;
            }
            accounts.push_back(account);
        } else if (arg == "--business-account") {
            std::pair<std::string, std::string> account;
            if (!pvlocal::SplitAccount(value, account)) {
                std::cerr << "pv-localservice: --business-account takes EMAIL:PASSWORD\n";
                return 2;
            }
            businessAccounts.push_back(account);
        } else if (arg == "--accounts") {
            if (!ReadAccounts(value, accounts)) {
                return 2;
            }
        } else {
            std::cerr << "pv-localservice: unknown option: " << arg << "\n";
            PrintUsage(std::cerr);
            return 2;
        }
    }
    // Checked after the loop, so it applies to the address finally in force, whether given by the
    // last --bind or left at the default.
    if (!pvlocal::IsLoopbackAddress(options.bind_address)) {
        std::cerr << "pv-localservice: refusing to listen on " << options.bind_address
                  << ": only loopback addresses are allowed\n";
        return 2;
    }
    // The empty test has to come first, as it guards the look at the first character.
    if (options.rest_path.empty() || options.rest_path[0] != '/') {
        std::cerr << "pv-localservice: --rest-path must begin with /\n";
        return 2;
    }
    // The default folder is used only when neither a folder nor a certificate was named; with
    // --cert alone the folder stays empty.
    if (options.tls_dir.empty() && options.cert_file.empty()) {
        options.tls_dir = "localservice-tls";
    }

    // The signals are taken by sigwait below; every thread started later inherits the mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // This has to come before the service is created: a thread started earlier would leave the
    // signals unblocked, and one delivered there would end the process without Stop. A signal that
    // arrives during startup stays pending and is taken as soon as the wait below begins.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Writing to a connection the client has closed then fails with EPIPE instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // Declared outside the try block so that the service outlives it.
    std::unique_ptr<pvlocal::LocalService> started;
    std::vector<std::string> demoFileIds;
    // The accounts and their content are in place and saved before Start, so the first request
    // already finds them. An exception from any of these steps ends the program with exit code 1.
    try {
        started = std::make_unique<pvlocal::LocalService>(options);
        pvlocal::LocalService& service = *started;
        for (const auto& [email, password] : accounts) {
            service.AddAccount(email, password);
            // Kept data already has its content; adding the demo folders again would repeat them
            // at every start.
            if (demoContent && !service.RestoredData()) {
                AddDemoContent(service, email);
            }
        }
        for (const auto& [email, password] : businessAccounts) {
            service.AddAccount(email, password, "business");
        }
        // The ids come out grouped by file: two files and three accounts give six ids, the first
        // three for the first file.
        for (const std::string& demoFile : demoFiles) {
            for (const auto& account : accounts) {
                demoFileIds.push_back(AddDemoFile(service, account.first, demoFile));
            }
        }
        service.SaveData();
        service.Start();
    } catch (const std::exception& error) {
        std::cerr << "pv-localservice: " << error.what() << "\n";
        return 1;
    }
    pvlocal::LocalService& service = *started;
    for (const std::string& id : demoFileIds) {
        std::cout << "demo_file=" << id << "\n";
    }
    // Printed only after Start has returned. The endl flushes, which matters when stdout is a
    // pipe: a process waiting for "port=" would otherwise wait on buffered text. The demo_file
    // lines go out before it, so they have arrived by then.
    std::cout << "port=" << service.Port() << "\n"
              << "ca=" << service.CaFile() << "\n"
              << "endpoint=" << service.Endpoint() << std::endl;

    int signal_number = 0;
    if (requestLog.empty()) {
        // Without a log there is nothing to do until a signal comes, so this blocks with no
        // timeout.
        sigwait(&stop_signals, &signal_number);
    } else {
        // Only its owner may read it, whatever made the file before.
        const int log = ::open(requestLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        // The mode given to open applies only to a file it creates, so fchmod sets it on an
        // existing one too. The service is already running here, hence the Stop before leaving.
        if (log < 0 || ::fchmod(log, 0600) != 0) {
            std::cerr << "pv-localservice: cannot write " << requestLog << "\n";
            service.Stop();
            return 1;
        }
        // Written a tenth of a second after they arrive, so that a test of
        // another process can read which requests came, and once more at the
        // stop.
        uint64_t written = 0;
        // Requests is walked in full each time, and written holds the last serial logged: with
        // written at 3 and serials 1 to 5 recorded, only 4 and 5 are added. This relies on serials
        // that start above 0 and come in ascending order; a lower one after a higher one would be
        // skipped.
        const auto writeNew = [&] {
            std::string lines;
            for (const pvlocal::RecordedRequest& request : service.Requests()) {
                if (request.serial > written) {
                    lines += pvlocal::LoggedLine(request);
                    written = request.serial;
                }
            }
            // write may take only part of the text: if 300 of 500 bytes go out, the next round
            // starts at 300 with the other 200. An error or a count of 0 ends the loop, so a
            // failing log cannot hang the service.
            for (size_t done = 0; done < lines.size();) {
                const ssize_t put = ::write(log, lines.data() + done, lines.size() - done);
                if (put <= 0) {
                    break;
                }
                done += static_cast<size_t>(put);
            }
        };
        const timespec tick{0, 100 * 1000 * 1000};
        do {
            // sigtimedwait returns -1 when the tick passes without a signal, which brings the loop
            // round again, and the signal's number once one arrives. It thus serves as both the
            // pause and the stop test.
            writeNew();
        } while ((signal_number = sigtimedwait(&stop_signals, nullptr, &tick)) < 0);
        // Picks up requests that came in during the last wait, which the signal cut short.
        writeNew();
        ::close(log);
    }
    std::cerr << "pv-localservice: stopping on signal " << signal_number << "\n";
    service.Stop();
    return 0;
}
