// folders.*: properties, creation, change, deletion, moves, listings and links by e-mail of folders.
#include "libparcelviaapi.h"
#include "pvrequest.h"

namespace libpvapi {

namespace {

// Works as FileReader does for files: it reads the root's "folder" child, and a null record gives
// an empty reader. The record must outlive the request, since the lambda keeps only its address.
ReplyReader FolderReader(FolderInfo* info) {
    if (info == nullptr) {
        return nullptr;
    }
    return [info](xmlDocPtr doc) { ReadAttributes(FindChildElement(ReplyRoot(doc), "folder"), info); };
}

}  // namespace

// Walks the root's direct children once, in document order, and sorts them by element name; it
// does not descend into a subfolder, and other names are passed over. Nothing is cleared first, so
// entries are added to what the caller's object already holds. It stands outside the unnamed
// namespace, so other source files can link to it.
void ReadFolderContents(xmlNodePtr root, FolderContents* contents) {
    if (root == nullptr || contents == nullptr) {
        return;
    }
    for (xmlNodePtr child = root->children; child != nullptr; child = child->next) {
        if (IsElementNamed(child, "file")) {
            auto file = std::make_unique<FileInfo>();
            // The record is filled before it is moved into the contents: after std::move the local
            // pointer is null and there would be nothing left to read into.
            ReadAttributes(child, file.get());
            contents->AddFile(std::move(file));
        } else if (IsElementNamed(child, "folder")) {
            auto folder = std::make_unique<FolderInfo>();
            ReadAttributes(child, folder.get());
            contents->AddFolder(std::move(folder));
        } else if (IsElementNamed(child, "msg")) {
            // Runs for each "msg" child, wherever it stands among the files and folders.
            contents->SetMessage(NodeToMap(child)["text"]);
        }
    }
}

ResultInfo ServiceAPI::FoldersGetInfo(const std::string& session_key, const std::string& folder_id,
                                      FolderInfo* info) {
    RequestText request("folders.getInfo");
    request.Add("session_key", session_key).Add("folder_id", folder_id);
    return RunRequest(request.Text(), folder_id, FolderReader(info));
}

ResultInfo ServiceAPI::FoldersCreate(const std::string& session_key, const std::string& name, bool shared,
                                     const std::string& parent_folder_id, const std::string& password,
                                     FolderInfo* info) {
    RequestText request("folders.create");
    request.Add("session_key", session_key)
        .Add("name", name)
        .AddFlag("shared", shared)
        .Add("parent_folder_id", parent_folder_id)
        .Add("password", password);
    // A new folder has no ID yet, so an empty string takes the place of the ID that the other
    // calls pass to RunRequest. The data of the created folder reaches the caller only through
    // info.
    return RunRequest(request.Text(), std::string(), FolderReader(info));
}

ResultInfo ServiceAPI::FoldersSetInfo(const std::string& session_key, const std::string& folder_id,
                                      const std::string& name, bool shared,
                                      const std::string& parent_folder_id, bool business_shared,
                                      const std::string& password, FolderInfo* info) {
    RequestText request("folders.setInfo");
    request.Add("session_key", session_key)
        .Add("folder_id", folder_id)
        .Add("name", name)
        .AddFlag("shared", shared);
    // A move (a parent given) changes nothing else; otherwise the sharing and the password are set.
    if (!parent_folder_id.empty()) {
        // A business_shared or password value given together with a parent is dropped without an
        // error. To move a folder and also set its password takes two calls, one with
        // parent_folder_id and one without.
        request.Add("parent_folder_id", parent_folder_id);
    } else {
        // The password is sent here even when empty, so a caller who only renames a folder still
        // passes one on.
        request.AddFlag("business_shared", business_shared).Add("password", password);
    }
    return RunRequest(request.Text(), folder_id, FolderReader(info));
}

ResultInfo ServiceAPI::FoldersDelete(const std::string& session_key, const std::string& folder_ids,
                                     FolderInfoList* folders, ErrorInfoList* errors) {
    RequestText request("folders.delete");
    request.Add("session_key", session_key).Add("folder_id", folder_ids);
    return RunRequest(request.Text(), folder_ids,
                      [folders, errors](xmlDocPtr doc) { ReadDeletedIds(doc, folders, errors); });
}

ResultInfo ServiceAPI::FoldersMove(const std::string& session_key, const std::string& folder_id,
                                   const std::string& parent_folder_id, FolderInfoList* folders,
                                   ErrorInfoList* errors) {
    RequestText request("folders.move");
    request.Add("session_key", session_key)
        .Add("folder_id", folder_id)
        .Add("parent_folder_id", parent_folder_id);
    // As with FilesMoveToFolder, the moved entries and the errors are both collected from one
    // reply, so the caller should look at both lists.
    return RunRequest(request.Text(), folder_id, [folders, errors](xmlDocPtr doc) {
        const xmlNodePtr root = ReplyRoot(doc);
        AppendChildren(root, "folder", folders);
        AppendChildren(root, "error", errors);
    });
}

ResultInfo ServiceAPI::FoldersGetContents(const std::string& session_key, const std::string& folder_id,
                                          FolderContents* contents) {
    RequestText request("folders.getContents");
    request.Add("session_key", session_key).Add("folder_id", folder_id);
    // Stays empty when the caller wants no contents; the request is still sent and its result
    // returned.
    ReplyReader reader;
    if (contents != nullptr) {
        reader = [contents](xmlDocPtr doc) { ReadFolderContents(ReplyRoot(doc), contents); };
    }
    return RunRequest(request.Text(), folder_id, reader);
}

ResultInfo ServiceAPI::FoldersGetShared(const std::string& session_key, const std::string& folder_id,
                                        SharedFolderInfo* shared) {
    RequestText request("folders.getShared");
    request.Add("session_key", session_key).Add("folder_id", folder_id);
    ReplyReader reader;
    // This test must come before the members are used: the addresses of shared->folder and
    // shared->contents are formed from the pointer, so the null check inside ReadFolderContents
    // could not stand in for it.
    if (shared != nullptr) {
        reader = [shared](xmlDocPtr doc) {
            const xmlNodePtr root = ReplyRoot(doc);
            // The shared folder itself is the "current" child, while its entries are siblings of
            // that element under the root. ReadFolderContents passes over "current", as it is none
            // of the three names it looks for, so the folder is not listed among its own contents.
            ReadAttributes(FindChildElement(root, "current"), &shared->folder);
            ReadFolderContents(root, &shared->contents);
        };
    }
    return RunRequest(request.Text(), folder_id, reader);
}

ResultInfo ServiceAPI::FoldersSendMail(const std::string& session_key, const std::string& folder_id,
                                       const std::string& emails, const std::string& message) {
    RequestText request("folders.sendmail");
    request.Add("session_key", session_key)
        .Add("folder_id", folder_id)
        .Add("emails", emails)
        .AddIfNotEmpty("message", message);
    // As for FilesSendMail, no reader is needed: only the result counts.
    return RunRequest(request.Text(), folder_id, nullptr);
}

}  // namespace libpvapi
