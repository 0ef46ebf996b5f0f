/*
 * Keeps the accounts' folders, file details and contacts in ordered maps and answers questions
 * about the folder tree. The tree exists only as parent_id strings: upward walks look up one
 * parent after another, and downward walks scan for children with FoldersIn. The root is not
 * stored, so a failed lookup is the normal end of an upward walk. Folder pointers handed out lead
 * into the map itself: changes through them are lasting, and they stay valid until that folder is
 * removed.
 */
#include "ContentStore.h"

#include <algorithm>
#include <cctype>

namespace pvlocal {

std::string OwnerKey(const std::string& email) {
    std::string key = email;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// Neither the parent nor a duplicate name is checked here. With the counter at its initial 100000,
// the first folder gets id "100000" and the next "100001".
StoredFolder& ContentStore::AddFolder(const std::string& owner, const std::string& name,
                                      const std::string& parent_id) {
    StoredFolder folder;
    folder.id = std::to_string(m_next_folder++);
    folder.owner = owner;
    folder.name = name;
    folder.parent_id = parent_id;
    return m_folders[folder.id] = folder;
}

StoredFolder* ContentStore::FindFolder(const std::string& id) {
    const auto it = m_folders.find(id);
    return it == m_folders.end() ? nullptr : &it->second;
}

bool ContentStore::OwnsFolder(const std::string& owner, const std::string& id) {
    if (id == kRootFolderId) {
        return true;
    }
    const StoredFolder* folder = FindFolder(id);
    return folder != nullptr && folder->owner == owner;
}

std::vector<StoredFolder*> ContentStore::FoldersIn(const std::string& owner, const std::string& parent_id) {
    std::vector<StoredFolder*> found;
    for (auto& entry : m_folders) {
        if (entry.second.owner == owner && entry.second.parent_id == parent_id) {
            found.push_back(&entry.second);
        }
    }
    return found;
}

// The folder itself is tested before its parents. The root has no entry to carry a shared flag, so
// reaching it gives false.
bool ContentStore::IsSharedTree(const std::string& id) {
    std::string current = id;
    for (std::size_t depth = 0; depth <= m_folders.size() + 1; ++depth) {
        const StoredFolder* folder = FindFolder(current);
        if (folder == nullptr) {
            return false;
        }
        if (folder->shared) {
            return true;
        }
        current = folder->parent_id;
    }
    return false;
}

// Walks depth first with a stack of ids still to open. If A holds B and C, and C holds D, the
// result is B, C, D: a parent comes before its descendants.
std::vector<StoredFolder*> ContentStore::FoldersBelow(const std::string& owner, const std::string& id) {
    std::vector<StoredFolder*> below;
    std::vector<std::string> pending{id};
    // The depth bound guards against a cycle that should never exist.
    while (!pending.empty() && below.size() <= m_folders.size()) {
        const std::string current = pending.back();
        pending.pop_back();
        for (StoredFolder* child : FoldersIn(owner, current)) {
            below.push_back(child);
            pending.push_back(child->id);
        }
    }
    return below;
}

bool ContentStore::IsInside(const std::string& id, const std::string& ancestor) {
    std::string current = id;
    // The depth bound guards against a cycle that should never exist.
    for (std::size_t depth = 0; depth <= m_folders.size() + 1; ++depth) {
        // Comparing before the lookup lets the unstored root match as an ancestor, and makes a
        // folder count as inside itself.
        if (current == ancestor) {
            return true;
        }
        const StoredFolder* folder = FindFolder(current);
        if (folder == nullptr) {
            return false;
        }
        current = folder->parent_id;
    }
    return false;
}

// Erases this one entry only; folders below it keep their parent_id, so a caller removing a tree
// has to collect FoldersBelow first.
bool ContentStore::RemoveFolder(const std::string& id) {
    return m_folders.erase(id) > 0;
}

// `now` matters only when the entry is created; later calls leave upload_time as it is.
FileDetails& ContentStore::Details(const std::string& file_id, int64_t now) {
    const auto found = m_details.find(file_id);
    if (found != m_details.end()) {
        return found->second;
    }
    FileDetails& details = m_details[file_id];
    details.upload_time = now;
    return details;
}

// Both addresses are lower-cased for the comparison, so the stored spelling survives. The pointer
// leads into the account's vector and may dangle once a contact is added or removed.
StoredContact* ContentStore::FindContact(const std::string& owner, const std::string& email) {
    for (StoredContact& contact : Contacts(owner)) {
        if (OwnerKey(contact.email) == OwnerKey(email)) {
            return &contact;
        }
    }
    return nullptr;
}

}  // namespace pvlocal
