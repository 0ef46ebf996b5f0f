/*
 * Parses the global options, picks one command from a static table and runs it with a shared
 * context. The session in that context is a closure: the first call logs in, later calls return
 * the kept key. Commands check their arguments before they ask for it, so a usage mistake costs no
 * login. A failed call becomes an error line and exit code 1. Once the command has returned,
 * RunCli logs out if a login gave a key.
 */
#include "CliApp.h"

#include <cstdlib>
#include <memory>

#include "TransferCommands.h"
#include "pvbuildconfig.h"

namespace pvcli {

namespace {

// ls and mkdir fall back to this id when the arguments name no folder.
constexpr const char* kRootFolderId = "0";

// Returns 1 whatever the code is, so that callers can end with "return Fail(...)". The code itself
// shows only in the text: code 7 with "x" writes "error 7: x" and still gives 1.
int Fail(std::ostream& err, int code, const std::string& message) {
    err << "error " << code << ": " << message << "\n";
    return 1;
}

int Fail(std::ostream& err, const libpvapi::ResultInfo& result) {
    return Fail(err, result.GetResult(), result.GetErrorText());
}

// Built from the command table, so a new entry there appears in the help without a change here.
std::string UsageText() {
    std::string text = "usage: pvcli [--endpoint URL] [--cafile FILE] [--domain D] --user EMAIL COMMAND";
    for (const Command& command : Commands()) {
        text += std::string("\n  ") + command.usage;
    }
    return text + "\nThe password is read from the environment variable PV_PASSWORD.";
}

// The problem comes first, on the error line itself, and the usage follows on the same stream. A
// --help request writes the same text to the output stream instead.
int Usage(std::ostream& err, const std::string& problem) {
    return Fail(err, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT, problem + "\n" + UsageText());
}

// Names come from the service: tabs and line breaks would break the line format.
std::string OneLine(std::string text) {
    // The text was taken by value, so the service's object keeps its original name. Each such
    // character becomes one space, and the length stays the same.
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

// Per-item refusals of a delete: each is an error line; any of them fails the command.
int ReportItemErrors(CommandContext& context, const libpvapi::ErrorInfoList& errors) {
    // The request as a whole can succeed while single items are refused, so callers come here
    // after they have checked the result.
    for (const auto& error : errors) {
        Fail(context.err, error->code, error->text + " (" + error->id + ")");
    }
    return errors.empty() ? 0 : 1;
}

// Puts commas between ids and none at the end: "12", "15" becomes "12,15". An empty list would
// give an empty string, which rm rules out before it calls this.
std::string JoinIds(const std::vector<std::string>& ids) {
    std::string joined;
    for (const std::string& id : ids) {
        joined += joined.empty() ? id : "," + id;
    }
    return joined;
}

int LoginCommand(CommandContext& context, const std::vector<std::string>& args) {
    if (!args.empty()) {
        return Usage(context.err, "login takes no arguments");
    }
    // Called for its side effect: a successful login fills context.auth, which is read below. On
    // failure the session function has already written the error, so nothing is added here.
    if (context.session().empty()) {
        return 1;
    }
    const libpvapi::SessionInfo& figures = context.auth.session_info;
    context.out << "bandwidth_left=" << figures.bandwidth_left << "\n"
                << "diskspace_left=" << figures.diskspace_left << "\n"
                << "diskspace_used=" << figures.diskspace_used << "\n";
    return 0;
}

int ListCommand(CommandContext& context, const std::vector<std::string>& args) {
    if (args.size() > 1) {
        return Usage(context.err, "ls takes at most one folder id");
    }
    const std::string session = context.session();
    if (session.empty()) {
        return 1;
    }
    libpvapi::FolderContents contents;
    const libpvapi::ResultInfo result =
        context.api.FoldersGetContents(session, args.empty() ? kRootFolderId : args[0], &contents);
    if (result.GetResult() != libpvapi::LIBPVAPI_OK) {
        return Fail(context.err, result);
    }
    // Folders come before files. A "D" line has three fields and an "F" line four, with the size
    // ahead of the name, so a reader of this output must look at the first field before it counts
    // the rest.
    for (const auto& folder : contents.folders) {
        context.out << "D\t" << OneLine(folder->id) << "\t" << OneLine(folder->name) << "\n";
    }
    for (const auto& file : contents.files) {
        context.out << "F\t" << OneLine(file->id) << "\t" << file->file_size << "\t" << OneLine(file->name)
                    << "\n";
    }
    return 0;
}

int MakeFolderCommand(CommandContext& context, const std::vector<std::string>& args) {
    std::string name;
    std::string parent = kRootFolderId;
    // Kept apart from the name so that an empty argument still counts as one: with "" and then
    // Docs, the second is refused as a second name instead of quietly becoming the folder.
    bool named = false;
    // The option may stand before or after the name: "mkdir Docs --parent 12" and "mkdir --parent
    // 12 Docs" give the same folder.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--parent" && i + 1 < args.size()) {
            parent = args[++i];
        } else if (!named) {
            name = args[i];
            named = true;
        } else {
            return Usage(context.err, "mkdir takes one name");
        }
    }
    // Catches both a missing name and an empty one, before any login.
    if (name.empty()) {
        return Usage(context.err, "mkdir needs a folder name");
    }
    const std::string session = context.session();
    if (session.empty()) {
        return 1;
    }
    libpvapi::FolderInfo folder;
    const libpvapi::ResultInfo result = context.api.FoldersCreate(session, name, false, parent, "", &folder);
    if (result.GetResult() != libpvapi::LIBPVAPI_OK) {
        return Fail(context.err, result);
    }
    context.out << "folder_id=" << folder.id << "\n";
    return 0;
}

int RemoveFilesCommand(CommandContext& context, const std::vector<std::string>& args) {
    if (args.empty()) {
        return Usage(context.err, "rm needs at least one file id");
    }
    const std::string session = context.session();
    if (session.empty()) {
        return 1;
    }
    libpvapi::ErrorInfoList errors;
    // All ids travel in one request. The result speaks for the request, the error list for the
    // single files, and exit code 0 needs both to be free of errors.
    const libpvapi::ResultInfo result = context.api.FilesDelete(session, JoinIds(args), nullptr, &errors);
    if (result.GetResult() != libpvapi::LIBPVAPI_OK) {
        return Fail(context.err, result);
    }
    return ReportItemErrors(context, errors);
}

int RemoveFolderCommand(CommandContext& context, const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return Usage(context.err, "rmdir needs one folder id");
    }
    const std::string session = context.session();
    if (session.empty()) {
        return 1;
    }
    libpvapi::ErrorInfoList errors;
    // The one folder is checked in the same two steps as the files of rm: first the result of the
    // call, then the list of refusals.
    const libpvapi::ResultInfo result = context.api.FoldersDelete(session, args[0], nullptr, &errors);
    if (result.GetResult() != libpvapi::LIBPVAPI_OK) {
        return Fail(context.err, result);
    }
    return ReportItemErrors(context, errors);
}

int ContactsCommand(CommandContext& context, const std::vector<std::string>& args) {
    if (!args.empty()) {
        return Usage(context.err, "contacts takes no arguments");
    }
    const std::string session = context.session();
    if (session.empty()) {
        return 1;
    }
    libpvapi::AddressBookInfo book;
    const libpvapi::ResultInfo result = context.api.AddressBookList(session, &book);
    if (result.GetResult() != libpvapi::LIBPVAPI_OK) {
        return Fail(context.err, result);
    }
    for (const auto& contact : book.contacts) {
        context.out << OneLine(contact->email) << "\t" << OneLine(contact->name) << "\n";
    }
    return 0;
}

// What the command line doesn't set keeps the value from the build configuration. The user starts
// empty and is checked at login, so a command that never asks for a session runs without --user.
struct GlobalOptions {
    std::string endpoint = PV_REST_ENDPOINT;
    std::string ca_file;
    std::string domain = PV_SERVICE_DOMAIN;
    std::string user;
};

}  // namespace

const std::vector<Command>& Commands() {
    // Built once, on the first call, and never changed, so the pointer into it that RunCli keeps
    // stays valid.
    static const std::vector<Command> commands = {
        {"login", "login                      log in and print the account figures", LoginCommand},
        {"ls", "ls [FOLDER_ID]             list a folder (the root by default)", ListCommand},
        {"mkdir", "mkdir NAME [--parent ID]   create a folder, print its id", MakeFolderCommand},
        {"rm", "rm FILE_ID...              delete files", RemoveFilesCommand},
        {"rmdir", "rmdir FOLDER_ID            delete an empty folder", RemoveFolderCommand},
        {"contacts", "contacts                   list the address book", ContactsCommand},
        {"upload", "upload FILE [--folder ID] [--description T] [--whole]   upload, print its id",
         UploadCommand},
        {"download", "download ID_OR_URL -o FILE [--offset O --length N]   download whole or N bytes from O",
         DownloadCommand},
    };
    return commands;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    GlobalOptions options;
    std::size_t next = 0;
    // Stops at the first argument that doesn't begin with "--"; from there on everything belongs
    // to the command. With "--user a ls 5" the loop ends at index 2, the name is "ls" and the
    // command gets "5".
    for (; next < args.size() && args[next].rfind("--", 0) == 0; ++next) {
        const std::string& option = args[next];
        // Tested ahead of the value check because it is the one global option that takes no value.
        if (option == "--help") {
            out << UsageText() << "\n";
            return 0;
        }
        if (next + 1 >= args.size()) {
            return Usage(err, option + " needs a value");
        }
        const std::string& value = args[++next];
        if (option == "--endpoint") {
            options.endpoint = value;
        } else if (option == "--cafile") {
            options.ca_file = value;
        } else if (option == "--domain") {
            options.domain = value;
        } else if (option == "--user") {
            options.user = value;
        } else {
            return Usage(err, "unknown option " + option);
        }
    }
    // "-h" has a single dash and so ends the loop above; it is recognised in the place of the
    // command name.
    if (next < args.size() && args[next] == "-h") {
        out << UsageText() << "\n";
        return 0;
    }
    if (next >= args.size()) {
        return Usage(err, "no command given");
    }
    const std::string name = args[next];
    // The extra 1 skips the command name. When the name is the last argument, the range is empty
    // and the command gets no arguments.
    const std::vector<std::string> command_args(args.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                                                args.end());
    const Command* command = nullptr;
    for (const Command& candidate : Commands()) {
        if (name == candidate.name) {
            command = &candidate;
        }
    }
    if (command == nullptr) {
        return Usage(err, "unknown command " + name);
    }

    // Declared outside the try block because the object must live on for the command and the
    // logout.
    std::unique_ptr<libpvapi::ServiceAPI> api;
    try {
        api = std::make_unique<libpvapi::ServiceAPI>(std::string("pvcli/") + PV_VERSION_TEXT,
                                                     libpvapi::ProxyInfo(), options.endpoint);
    } catch (const libpvapi::ServiceError& error) {
        return Fail(err, libpvapi::LIBPVAPI_ERR_EXCEPTION, error.what());
    }
    api->SetCAFile(options.ca_file);
    api->SetServiceDomain(options.domain);

    libpvapi::AuthInfo auth;
    std::string session_key;
    // Captures the locals of RunCli by reference, so the context must not outlive this call. A
    // failed login leaves the key empty, and a further call would try again.
    const auto session = [&]() -> std::string {
        if (!session_key.empty()) {
            return session_key;
        }
        const char* password = std::getenv("PV_PASSWORD");
        if (options.user.empty()) {
            Fail(err, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT, "--user EMAIL is needed to log in");
            return std::string();
        }
        // A variable that is unset and one that is empty are treated alike.
        if (password == nullptr || *password == '\0') {
            Fail(err, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT, "the environment variable PV_PASSWORD is not set");
            return std::string();
        }
        const libpvapi::ResultInfo result =
            api->AuthLogin(PV_API_KEY, options.user, password, PV_VERSION_TEXT, &auth);
        if (result.GetResult() != libpvapi::LIBPVAPI_OK) {
            Fail(err, result);
            return std::string();
        }
        session_key = auth.session_key;
        return session_key;
    };
    CommandContext context{*api, session, out, err, auth};
    const int code = command->run(context, command_args);
    // The key is empty when the command never asked for a session or the login failed, and then
    // there is nothing to log out of. The logout's own result leaves the exit code as the command
    // set it.
    if (!session_key.empty()) {
        api->AuthLogout(session_key);
    }
    return code;
}

}  // namespace pvcli
