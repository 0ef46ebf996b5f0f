// files.* and anonymous.filesSendMail: properties, moves, deletion and link e-mails of
// the files that uploads (or tests) stored.
#include "ContentReplies.h"

namespace pvlocal {

namespace {

using namespace content;

// The caller's file, or null with the failure reply set.
StoredFile* OwnFile(MethodCall& call, const std::string& owner, const std::string& id) {
    // The file comes back as the model's own object, so callers such as SetInfo change the stored
    // file through this pointer.
    StoredFile* file = call.Model().Transfers().FindFile(id);
    // An unknown id and another account's file get the same reply, so the caller cannot tell from
    // it whether a foreign id exists. The stored owner goes through OwnerKey before it is compared
    // with the key from CallOwner.
    if (file == nullptr || OwnerKey(file->owner) != owner) {
        call.Fail(errors::kNotFound, "File not found");
        return nullptr;
    }
    return file;
}

// Reports one id of a list as failed while the rest of the reply stands. call.Fail would make the
// whole call a failure instead.
void AddItemError(XmlElement& root, const std::string& id) {
    root.AddChild("error")
        .SetAttribute("id", id)
        .SetAttribute("code", errors::kNotFound)
        .SetAttribute("text", "File not found");
}

void GetInfo(MethodCall& call) {
    const std::string owner = CallOwner(call);
    if (owner.empty() || !call.RequireParam("file_id")) {
        return;
    }
    const StoredFile* file = OwnFile(call, owner, call.Param("file_id"));
    if (file != nullptr) {
        WriteFile(call, call.Reply().Root().AddChild("file"), *file, owner);
    }
}

// Moves each listed file on its own: a found file is moved and written to the reply, any other id
// gets an error element in its place, so the reply follows the order of the request.
void MoveToFolder(MethodCall& call) {
    const std::string owner = CallOwner(call);
    if (owner.empty() || !call.RequireParam("file_id")) {
        return;
    }
    const std::string folder_id = call.Param("folder_id").empty() ? kRootFolderId : call.Param("folder_id");
    // Checked once before the loop, so a bad target fails the call before any file has moved.
    if (!call.Model().Content().OwnsFolder(owner, folder_id)) {
        call.Fail(errors::kFolderError, "Folder not found");
        return;
    }
    XmlElement& root = call.Reply().Root();
    for (const std::string& id : SplitList(call.Param("file_id"))) {
        // The same test as in OwnFile, repeated here because OwnFile would fail the whole call for
        // one bad id.
        StoredFile* file = call.Model().Transfers().FindFile(id);
        if (file == nullptr || OwnerKey(file->owner) != owner) {
            AddItemError(root, id);
            continue;
        }
        file->folder_id = folder_id;
        WriteFile(call, root.AddChild("file"), *file, owner);
    }
}

// Runs every check that can fail before the first assignment, so a refused call leaves the file as
// it was.
void SetInfo(MethodCall& call) {
    const std::string owner = CallOwner(call);
    if (owner.empty() || !call.RequireParam("file_id")) {
        return;
    }
    StoredFile* file = OwnFile(call, owner, call.Param("file_id"));
    if (file == nullptr) {
        return;
    }
    // Empty means the file stays where it is, unlike in MoveToFolder, where an empty folder_id
    // stands for the root.
    const std::string folder_id = call.Param("folder_id");
    if (!folder_id.empty() && !call.Model().Content().OwnsFolder(owner, folder_id)) {
        call.Fail(errors::kFolderError, "Folder not found");
        return;
    }
    // An empty name is ignored, so a file cannot lose its name here. Description and password are
    // tested with HasParam instead, so sending them empty clears them.
    if (!call.Param("name").empty()) {
        file->name = call.Param("name");
    }
    if (call.HasParam("description")) {
        file->description = call.Param("description");
    }
    if (call.HasParam("password")) {
        file->password = call.Param("password");
    }
    if (!folder_id.empty()) {
        file->folder_id = folder_id;
    }
    FileDetails& details = call.Model().Content().Details(file->id, call.Model().Now());
    // Kept as its end, so that the seconds sent count from now.
    const int64_t limit = ParamNumber(call, "time_limit");
    const int64_t now = call.Model().Now();
    // With now at 1000, a limit of 60 stores 1060, a negative limit stores 1000, which is an end
    // already reached, and 0 stores 0, which means no end.
    details.time_limit_end = limit > 0 ? now + limit : (limit < 0 ? now : 0);
    details.download_limit = static_cast<int32_t>(ParamNumber(call, "download_limit"));
    // The target folder of the action is read only along with limit_action; sent alone,
    // limit_action_to_folder changes nothing.
    if (call.HasParam("limit_action")) {
        details.limit_action = static_cast<int32_t>(ParamNumber(call, "limit_action"));
        details.limit_action_to_folder = call.Param("limit_action_to_folder");
    }
    if (call.HasParam("business_shared")) {
        details.business_shared = call.Param("business_shared") == "1";
    }
    WriteFile(call, call.Reply().Root().AddChild("file"), *file, owner);
}

void Delete(MethodCall& call) {
    const std::string owner = CallOwner(call);
    if (owner.empty() || !call.RequireParam("file_id")) {
        return;
    }
    // Results are gathered first because the reply puts all deleted ids into one joined element,
    // ahead of the errors.
    std::vector<std::string> deleted;
    std::vector<std::string> missing;
    for (const std::string& id : SplitList(call.Param("file_id"))) {
        const StoredFile* file = call.Model().Transfers().FindFile(id);
        if (file == nullptr || OwnerKey(file->owner) != owner) {
            missing.push_back(id);
            continue;
        }
        call.Model().Transfers().RemoveFile(id);
        // The details are kept in the content store under the file's id, apart from the file
        // itself, so both stores have to drop the id.
        call.Model().Content().ForgetDetails(id);
        deleted.push_back(id);
    }
    XmlElement& root = call.Reply().Root();
    root.AddTextChild("id", Join(deleted));
    for (const std::string& id : missing) {
        AddItemError(root, id);
    }
}

bool CheckRecipients(MethodCall& call) {
    if (!AreEmailAddresses(call.Param("emails"))) {
        call.Fail(errors::kNoValidEmail, "No valid e-mail address");
        return false;
    }
    return true;
}

void SendMail(MethodCall& call) {
    const std::string owner = CallOwner(call);
    if (owner.empty() || !call.RequireParam("file_id") || !call.RequireParam("emails")) {
        return;
    }
    // Ownership is tested first, so with both a foreign file and bad addresses the reply is "File
    // not found".
    if (OwnFile(call, owner, call.Param("file_id")) == nullptr || !CheckRecipients(call)) {
        return;
    }
    call.Model().Content().RecordMail(SentMail{owner, "file", call.Param("file_id"), call.Param("emails"),
                                               call.Param("message"), call.Param("direct_link") == "1"});
}

// Needs an API key but no account, so any stored file can be named, whoever owns it. The sender is
// known only by the address given, which is therefore checked as well as the recipients.
void AnonymousSendMail(MethodCall& call) {
    if (!call.CheckApiKey() || !call.RequireParam("file_id") || !call.RequireParam("emails")) {
        return;
    }
    if (call.Model().Transfers().FindFile(call.Param("file_id")) == nullptr) {
        call.Fail(errors::kNotFound, "File not found");
        return;
    }
    if (!IsEmailAddress(call.Param("sender_email"))) {
        call.Fail(errors::kNoValidEmail, "No valid sender address");
        return;
    }
    if (!CheckRecipients(call)) {
        return;
    }
    // The sender's address, turned into an owner key, takes the place that the account's owner has
    // in SendMail. The direct link flag is fixed to false.
    call.Model().Content().RecordMail(SentMail{OwnerKey(call.Param("sender_email")), "file",
                                               call.Param("file_id"), call.Param("emails"),
                                               call.Param("message"), false});
}

}  // namespace

void RegisterFileMethods(MethodRegistry& registry) {
    registry.AddMethod("files.getInfo", GetInfo);
    registry.AddMethod("files.movetoFolder", MoveToFolder);
    registry.AddMethod("files.setInfo", SetInfo);
    registry.AddMethod("files.delete", Delete);
    registry.AddMethod("files.sendmail", SendMail);
    registry.AddMethod("anonymous.filesSendMail", AnonymousSendMail);
}

}  // namespace pvlocal
