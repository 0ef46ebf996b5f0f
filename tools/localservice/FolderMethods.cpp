// folders.*: the folder tree of each account, listings, shared folders and link e-mails.
#include "ContentReplies.h"

namespace pvlocal {

namespace {

using namespace content;

// The folder the caller may see: its own folders (the root included) or one in a
// shared tree. Null with the failure reply set otherwise.
StoredFolder* VisibleFolder(MethodCall& call, const std::string& owner, const std::string& id,
                            bool allow_shared, StoredFolder* root) {
    // The root is built on demand, not looked up in the store. It is written into the caller's
    // `root`, which must live as long as the returned pointer is used; changes made to it would
    // not reach the store.
    if (id == kRootFolderId) {
        *root = RootFolder(owner);
        return root;
    }
    ContentStore& store = call.Model().Content();
    StoredFolder* folder = store.FindFolder(id);
    // Another account's folder is visible when it is shared or lies below a shared one.
    if (folder == nullptr || (folder->owner != owner && !(allow_shared && store.IsSharedTree(id)))) {
        call.Fail(errors::kFolderError, "Folder not found");
        return nullptr;
    }
    return folder;
}

// Adds the optional message, then the subfolders, then the files, one level deep. The contents are
// looked up by the folder's owner and not by the viewer, since a shared folder belongs to another
// account; the viewer is only passed on to the writers of the entries.
void ListContents(MethodCall& call, const StoredFolder& folder, const std::string& viewer) {
    XmlElement& root = call.Reply().Root();
    const std::string& message = call.Model().Content().ListingMessage();
    if (!message.empty()) {
        root.AddChild("msg").SetAttribute("text", message);
    }
    for (StoredFolder* child : call.Model().Content().FoldersIn(folder.owner, folder.id)) {
        WriteFolder(call, root.AddChild("folder"), *child, viewer);
    }
    for (StoredFile* file : call.Model().Transfers().FilesIn(folder.owner, folder.id)) {
        WriteFile(call, root.AddChild("file"), *file, viewer);
    }
}

void GetInfo(MethodCall& call) {
    const std::string owner = CallOwner(call);
    if (owner.empty() || !call.RequireParam("folder_id")) {
        return;
    }
    StoredFolder root;
    // Shared trees are allowed here, so an account can ask about a folder that another one shares.
    const StoredFolder* folder = VisibleFolder(call, owner, call.Param("folder_id"), true, &root);
    if (folder != nullptr) {
        WriteFolder(call, call.Reply().Root().AddChild("folder"), *folder, owner);
    }
}

void Create(MethodCall& call) {
    const std::string owner = CallOwner(call);
    if (owner.empty() || !call.RequireParam("name")) {
        return;
    }
    // Without a parent the new folder goes below the root. The chosen parent still has to pass
    // OwnsFolder, so nobody can create folders in another account's shared tree.
    const std::string parent =
        call.Param("parent_folder_id").empty() ? kRootFolderId : call.Param("parent_folder_id");
    ContentStore& store = call.Model().Content();
    if (!store.OwnsFolder(owner, parent)) {
        call.Fail(errors::kFolderError, "Parent folder not found");
        return;
    }
    // AddFolder returns a reference to the new folder, and the lines below complete it before it
    // is written to the reply, so the reply shows the shared state and password as set.
    StoredFolder& folder = store.AddFolder(owner, call.Param("name"), parent);
    folder.shared = call.Param("shared") == "1";
    folder.password = call.Param("password");
    WriteFolder(call, call.Reply().Root().AddChild("folder"), folder, owner);
}

// Whether `folder` may go below `parent`: the parent is the caller's and not inside it.
bool CanMoveUnder(ContentStore& store, const std::string& owner, const StoredFolder& folder,
                  const std::string& parent) {
    // The second test keeps the tree free of cycles: with b inside a, moving a below b would cut
    // both off from the root. Both SetInfo and Move must ask here before they set parent_id.
    return store.OwnsFolder(owner, parent) && !store.IsInside(parent, folder.id);
}

// Changes only what was sent, after all checks have passed, so a refused call leaves the folder
// unchanged.
void SetInfo(MethodCall& call) {
    const std::string owner = CallOwner(call);
    if (owner.empty() || !call.RequireParam("folder_id")) {
        return;
    }
    ContentStore& store = call.Model().Content();
    // Looks for stored folders of the caller only; shared folders of others can be viewed through
    // VisibleFolder but not changed.
    StoredFolder* folder = store.FindFolder(call.Param("folder_id"));
    if (folder == nullptr || folder->owner != owner) {
        call.Fail(errors::kFolderError, "Folder not found");
        return;
    }
    const std::string parent = call.Param("parent_folder_id");
    // An empty parent means that the folder stays where it is, so the move test is skipped.
    if (!parent.empty() && !CanMoveUnder(store, owner, *folder, parent)) {
        call.Fail(errors::kFolderError, "Invalid parent folder");
        return;
    }
    // An empty name is ignored, while an empty password that was sent clears the old one, because
    // that test uses HasParam.
    if (!call.Param("name").empty()) {
        folder->name = call.Param("name");
    }
    if (call.HasParam("shared")) {
        folder->shared = call.Param("shared") == "1";
    }
    if (!parent.empty()) {
        folder->parent_id = parent;
    }
    if (call.HasParam("business_shared")) {
        folder->business_shared = call.Param("business_shared") == "1";
    }
    if (call.HasParam("password")) {
        folder->password = call.Param("password");
    }
    WriteFolder(call, call.Reply().Root().AddChild("folder"), *folder, owner);
}

// Deletes only empty folders, one id after the other, so the order of the list counts. If b is the
// only content of a, "b,a" removes both, while "a,b" refuses a as not empty and then removes b.
void Delete(MethodCall& call) {
    const std::string owner = CallOwner(call);
    if (owner.empty() || !call.RequireParam("folder_id")) {
        return;
    }
    ContentStore& store = call.Model().Content();
    std::vector<std::string> deleted;
    // Each entry holds the id, then the error code and its text. They wait here because the joined
    // list of deleted ids is written first.
    std::vector<std::pair<std::string, std::pair<int, std::string>>> failed;
    for (const std::string& id : SplitList(call.Param("folder_id"))) {
        const StoredFolder* folder = store.FindFolder(id);
        if (folder == nullptr || folder->owner != owner) {
            // Subfolders and files are kept in two stores, so both have to be asked before a
            // folder counts as empty.
            failed.push_back({id, {errors::kFolderError, "Folder not found"}});
        } else if (!store.FoldersIn(owner, id).empty() ||
                   !call.Model().Transfers().FilesIn(owner, id).empty()) {
            failed.push_back({id, {errors::kFolderNotEmpty, "Folder is not empty"}});
        } else {
            store.RemoveFolder(id);
            deleted.push_back(id);
        }
    }
    XmlElement& root = call.Reply().Root();
    root.AddTextChild("id", Join(deleted));
    for (const auto& [id, error] : failed) {
        root.AddChild("error")
            .SetAttribute("id", id)
            .SetAttribute("code", error.first)
            .SetAttribute("text", error.second);
    }
}

// Moves each listed folder separately: a bad id adds an error element and the loop goes on, so
// folders moved before it stay moved.
void Move(MethodCall& call) {
    const std::string owner = CallOwner(call);
    if (owner.empty() || !call.RequireParam("folder_id") || !call.RequireParam("parent_folder_id")) {
        return;
    }
    ContentStore& store = call.Model().Content();
    const std::string parent = call.Param("parent_folder_id");
    // A bad target concerns every id, so it fails the whole call before anything is moved.
    if (!store.OwnsFolder(owner, parent)) {
        call.Fail(errors::kFolderError, "Target folder not found");
        return;
    }
    XmlElement& root = call.Reply().Root();
    for (const std::string& id : SplitList(call.Param("folder_id"))) {
        StoredFolder* folder = store.FindFolder(id);
        if (folder == nullptr || folder->owner != owner) {
            // Written straight into the reply, unlike in Delete, so folders and errors appear in
            // the order of the request.
            root.AddChild("error")
                .SetAttribute("id", id)
                .SetAttribute("code", errors::kFolderError)
                .SetAttribute("text", "Folder not found");
        } else if (!CanMoveUnder(store, owner, *folder, parent)) {
            root.AddChild("error")
                .SetAttribute("id", id)
                .SetAttribute("code", errors::kFolderError)
                .SetAttribute("text", "A folder cannot be moved into itself");
        } else {
            folder->parent_id = parent;
            WriteFolder(call, root.AddChild("folder"), *folder, owner);
        }
    }
}

void GetContents(MethodCall& call) {
    const std::string owner = CallOwner(call);
    if (owner.empty()) {
        return;
    }
    // Without an id the listing starts at the caller's root.
    const std::string id = call.Param("folder_id").empty() ? kRootFolderId : call.Param("folder_id");
    StoredFolder root;
    // Shared trees are switched off here, so another account's folder is reported as not found
    // even when it is shared; GetShared is the call that lists those.
    const StoredFolder* folder = VisibleFolder(call, owner, id, false, &root);
    if (folder != nullptr) {
        ListContents(call, *folder, owner);
    }
}

void GetShared(MethodCall& call) {
    const std::string owner = CallOwner(call);
    if (owner.empty() || !call.RequireParam("folder_id")) {
        return;
    }
    // Storage for the root folder that VisibleFolder may fill and return, so it has to outlive
    // `folder`.
    StoredFolder root;
    const StoredFolder* folder = VisibleFolder(call, owner, call.Param("folder_id"), true, &root);
    if (folder != nullptr) {
        // The folder itself goes first under its own element name, which keeps it apart from the
        // "folder" elements of its children that follow.
        WriteFolder(call, call.Reply().Root().AddChild("current"), *folder, owner);
        ListContents(call, *folder, owner);
    }
}

void SendMail(MethodCall& call) {
    const std::string owner = CallOwner(call);
    if (owner.empty() || !call.RequireParam("folder_id") || !call.RequireParam("emails")) {
        return;
    }
    // Asks for ownership and not just visibility, so an account cannot mail links to a folder that
    // another one shares.
    if (!call.Model().Content().OwnsFolder(owner, call.Param("folder_id"))) {
        call.Fail(errors::kFolderError, "Folder not found");
        return;
    }
    if (!AreEmailAddresses(call.Param("emails"))) {
        call.Fail(errors::kNoValidEmail, "No valid e-mail address");
        return;
    }
    // The kind "folder" tells this record from those of file mails. The last value is the direct
    // link flag, which files.sendmail takes from the request and which stays false for folders.
    call.Model().Content().RecordMail(SentMail{owner, "folder", call.Param("folder_id"), call.Param("emails"),
                                               call.Param("message"), false});
}

}  // namespace

void RegisterFolderMethods(MethodRegistry& registry) {
    registry.AddMethod("folders.getInfo", GetInfo);
    registry.AddMethod("folders.create", Create);
    registry.AddMethod("folders.setInfo", SetInfo);
    registry.AddMethod("folders.delete", Delete);
    registry.AddMethod("folders.move", Move);
    registry.AddMethod("folders.getContents", GetContents);
    registry.AddMethod("folders.getShared", GetShared);
    registry.AddMethod("folders.sendmail", SendMail);
}

}  // namespace pvlocal
