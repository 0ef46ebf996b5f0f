// files.*: properties, move, change, delete and links by e-mail of single files.
#include "libparcelviaapi.h"
#include "pvrequest.h"

namespace libpvapi {

namespace {

// Reads the root's "file" child into the record (no record: nothing is read).
ReplyReader FileReader(FileInfo* info) {
    // With no record the empty reader goes to RunRequest, so no lambda is ever built that would
    // hand a null record to ReadAttributes.
    if (info == nullptr) {
        return nullptr;
    }
    // The lambda holds the pointer, not a copy of the record: the caller's FileInfo must stay
    // alive until RunRequest has run the reader.
    return [info](xmlDocPtr doc) { ReadAttributes(FindChildElement(ReplyRoot(doc), "file"), info); };
}

}  // namespace

ResultInfo ServiceAPI::FilesGetInfo(const std::string& session_key, const std::string& file_id,
                                    FileInfo* info) {
    RequestText request("files.getInfo");
    request.Add("session_key", session_key).Add("file_id", file_id);
    return RunRequest(request.Text(), file_id, FileReader(info));
}

ResultInfo ServiceAPI::FilesMoveToFolder(const std::string& session_key, const std::string& file_ids,
                                         const std::string& folder_id, FileInfoList* files,
                                         ErrorInfoList* errors) {
    RequestText request("files.movetoFolder");
    request.Add("session_key", session_key).Add("file_id", file_ids).Add("folder_id", folder_id);
    // Both lists are read from the same reply, whatever the outcome for a single id, so one call
    // can report moved files and errors side by side. The list pointers go to AppendChildren as
    // the caller gave them.
    return RunRequest(request.Text(), file_ids, [files, errors](xmlDocPtr doc) {
        const xmlNodePtr root = ReplyRoot(doc);
        AppendChildren(root, "file", files);
        AppendChildren(root, "error", errors);
    });
}

// Name, description, password and both limits go into the request even when empty or 0; only an
// empty folder_id is left out. The request therefore cannot tell "leave as it is" from "set to
// empty", and a caller who changes one property must pass the wanted values of the others too.
ResultInfo ServiceAPI::FilesSetInfo(const std::string& session_key, const std::string& file_id,
                                    const std::string& name, const std::string& description,
                                    const std::string& password, const std::string& folder_id,
                                    int64_t time_limit, int download_limit, int limit_action,
                                    const std::string& limit_action_to_folder, bool business_shared,
                                    FileInfo* info) {
    RequestText request("files.setInfo");
    request.Add("session_key", session_key)
        .Add("file_id", file_id)
        .Add("name", name)
        .Add("description", description)
        .Add("password", password)
        .AddIfNotEmpty("folder_id", folder_id)
        // Sent whole: a time read as 64 bits must come back unchanged, also after 2038.
        .Add("time_limit", time_limit)
        .Add("download_limit", download_limit);
    // The action belongs to a limit. With time_limit 0 and download_limit 5 it is sent; with both
    // 0 it is dropped, and so is the target folder, even if limit_action is 3.
    if (time_limit != 0 || download_limit != 0) {
        request.Add("limit_action", limit_action);
        // 3 is "move to folder": only that action has a target, sent even when empty.
        if (limit_action == 3) {
            request.Add("limit_action_to_folder", limit_action_to_folder);
        }
    }
    request.AddFlag("business_shared", business_shared);
    return RunRequest(request.Text(), file_id, FileReader(info));
}

ResultInfo ServiceAPI::FilesDelete(const std::string& session_key, const std::string& file_ids,
                                   FileInfoList* files, ErrorInfoList* errors) {
    RequestText request("files.delete");
    request.Add("session_key", session_key).Add("file_id", file_ids);
    // The reply of a deletion is read by ReadDeletedIds, not by AppendChildren as after a move;
    // FoldersDelete uses the same helper with a list of folders.
    return RunRequest(request.Text(), file_ids,
                      [files, errors](xmlDocPtr doc) { ReadDeletedIds(doc, files, errors); });
}

ResultInfo ServiceAPI::FilesSendMail(const std::string& session_key, const std::string& file_id,
                                     const std::string& emails, const std::string& message,
                                     bool direct_link) {
    RequestText request("files.sendmail");
    request.Add("session_key", session_key)
        .Add("file_id", file_id)
        .Add("emails", emails)
        .AddIfNotEmpty("message", message)
        .AddFlag("direct_link", direct_link);
    // There is no record to fill from the reply, so no reader is given and the caller learns the
    // outcome from the returned ResultInfo alone.
    return RunRequest(request.Text(), file_id, nullptr);
}

// Works without a session: api_key stands in place of session_key, and the sender's address is a
// parameter of its own. The message and app_version are left out when empty, while the other
// fields are sent as given.
ResultInfo ServiceAPI::AnonymousFilesSendMail(const std::string& api_key, const std::string& file_id,
                                              const std::string& sender_email, const std::string& emails,
                                              const std::string& message, const std::string& app_version) {
    RequestText request("anonymous.filesSendMail");
    request.Add("api_key", api_key)
        .Add("api_version", kAPIVersion)
        .Add("file_id", file_id)
        .Add("sender_email", sender_email)
        .Add("emails", emails)
        .AddIfNotEmpty("message", message)
        .AddIfNotEmpty("app_version", app_version);
    return RunRequest(request.Text(), file_id, nullptr);
}

}  // namespace libpvapi
