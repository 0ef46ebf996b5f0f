// What the folder, file and contact methods share: the owner of a call, id lists,
// address checks, and the attributes of "folder", "file" and "contact" elements.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "ContentStore.h"
#include "FileServer.h"
#include "MethodRegistry.h"
#include "ServiceErrors.h"

namespace pvlocal::content {

// The items of a comma-separated list, blanks around them removed, empty ones skipped.
inline std::vector<std::string> SplitList(const std::string& text, const std::string& separators = ",") {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string item = text.substr(start, end - start);
        const std::size_t first = item.find_first_not_of(" \t");
        if (first != std::string::npos) {
            item = item.substr(first, item.find_last_not_of(" \t") - first + 1);
            items.push_back(item);
        }
        start = end + 1;
    }
    return items;
}

inline std::string Join(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items) {
        joined += joined.empty() ? item : "," + item;
    }
    return joined;
}

// A plausible address: one "@" with text before it and a dot in the domain after it.
inline bool IsEmailAddress(const std::string& text) {
    const std::size_t at = text.find('@');
    return at != std::string::npos && at > 0 && text.find('@', at + 1) == std::string::npos &&
           text.find('.', at + 2) != std::string::npos && text.back() != '.' &&
           text.find_first_of(" \t<>\"") == std::string::npos;
}

// Every address of a list (separated by commas, semicolons or blanks) is plausible and
// there is at least one.
inline bool AreEmailAddresses(const std::string& text) {
    const auto addresses = SplitList(text, ",; ");
    if (addresses.empty()) {
        return false;
    }
    for (const std::string& address : addresses) {
        if (!IsEmailAddress(address)) {
            return false;
        }
    }
    return true;
}

inline int64_t ParamNumber(MethodCall& call, const std::string& name) {
    return std::strtoll(call.Param(name).c_str(), nullptr, 10);
}

// The session's account, or an empty text with the failure reply already set.
inline std::string CallOwner(MethodCall& call) {
    const Session* session = call.CheckSession();
    return session == nullptr ? std::string() : OwnerKey(session->email);
}

// A folder's totals over its whole tree.
struct FolderTotals {
    long long folders = 0;
    long long files = 0;
    long long bytes = 0;
};

inline FolderTotals TreeTotals(MethodCall& call, const StoredFolder& folder) {
    ContentStore& store = call.Model().Content();
    FolderTotals totals;
    std::vector<std::string> ids{folder.id};
    for (const StoredFolder* below : store.FoldersBelow(folder.owner, folder.id)) {
        ids.push_back(below->id);
    }
    totals.folders = static_cast<long long>(ids.size() - 1);
    for (const std::string& id : ids) {
        for (const StoredFile* file : call.Model().Transfers().FilesIn(folder.owner, id)) {
            ++totals.files;
            totals.bytes += file->bytes ? static_cast<long long>(file->bytes->size()) : 0;
        }
    }
    return totals;
}

inline void WriteFolder(MethodCall& call, XmlElement& element, const StoredFolder& folder,
                        const std::string& viewer) {
    const FolderTotals totals = TreeTotals(call, folder);
    // Only a shared folder has addresses to give to others.
    const std::string www = call.Route().HostUrl("www");
    element.SetAttribute("id", folder.id)
        .SetAttribute("name", folder.name)
        .SetAttribute("public_url", folder.shared ? www + "/folder/" + folder.id : std::string())
        .SetAttribute("rss_url", folder.shared ? www + "/rss/" + folder.id : std::string())
        .SetAttribute("parent_folder_id", folder.parent_id)
        .SetAttribute("shared", folder.shared ? "1" : "0")
        .SetAttribute("total_folders", totals.folders)
        .SetAttribute("total_files", totals.files)
        .SetAttribute("total_size", totals.bytes)
        .SetAttribute("business_shared", folder.business_shared ? "1" : "0")
        .SetAttribute("not_owned", folder.owner == viewer ? "0" : "1")
        .SetAttribute("password", folder.password);
}

// The root folder of an account, as a record.
inline StoredFolder RootFolder(const std::string& owner) {
    StoredFolder root;
    root.id = kRootFolderId;
    root.owner = owner;
    root.parent_id.clear();
    return root;
}

// The seconds a time limit has left: 0 without one, -1 once it has run out.
inline long long TimeLimitLeft(const FileDetails& details, int64_t now) {
    if (details.time_limit_end == 0) {
        return 0;
    }
    return details.time_limit_end > now ? static_cast<long long>(details.time_limit_end - now) : -1;
}

inline void WriteFile(MethodCall& call, XmlElement& element, const StoredFile& file,
                      const std::string& viewer) {
    const FileDetails& details = call.Model().Content().Details(file.id, call.Model().Now());
    element.SetAttribute("id", file.id)
        .SetAttribute("name", file.name)
        .SetAttribute("description", file.description)
        .SetAttribute("password", file.password)
        .SetAttribute("folder_id", file.folder_id)
        .SetAttribute("direct_download_url", call.Route().HostUrl("www") + kDirectLinkPath + file.id)
        .SetAttribute("download_page_url", call.Route().HostUrl("www") + kPageLinkPath + file.id)
        .SetAttribute("upload_time", details.upload_time)
        .SetAttribute("file_size", file.bytes ? static_cast<long long>(file.bytes->size()) : 0LL)
        .SetAttribute("downloads", details.downloads)
        .SetAttribute("last_download_time", details.last_download_time)
        .SetAttribute("time_limit", TimeLimitLeft(details, call.Model().Now()))
        .SetAttribute("download_limit", details.download_limit)
        .SetAttribute("limit_action", details.limit_action)
        .SetAttribute("limit_action_to_folder", details.limit_action_to_folder)
        .SetAttribute("business_shared", details.business_shared ? "1" : "0")
        .SetAttribute("not_owned", OwnerKey(file.owner) == viewer ? "0" : "1");
}

inline void WriteContact(XmlElement& element, const StoredContact& contact) {
    element.SetAttribute("email", contact.email)
        .SetAttribute("name", contact.name)
        .SetAttribute("description", contact.description)
        .SetAttribute("type", contact.type);
}

}  // namespace pvlocal::content
