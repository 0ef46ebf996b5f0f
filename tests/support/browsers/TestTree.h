#pragma once

// An in-memory folder tree for the browser tests: folders by path, each with
// its entries, as a browser kind would list them.

#include <wx/string.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "PVFileBrowserItem.h"

namespace browsertest {

struct Entry {
    wxString name;
    bool folder = false;
    wxString id;  // remote kinds: the service id; empty for local entries
    int64_t size = 0;
};

class TestTree {
public:
    // Remote trees address folders by ids ("/" + id + "/"), local ones by paths.
    explicit TestTree(bool remote) : m_remote(remote) {}

    void Add(const wxString& folder, const Entry& entry) { m_folders[folder].push_back(entry); }
    const std::vector<Entry>& Entries(const wxString& folder) const {
        static const std::vector<Entry> none;
        const auto found = m_folders.find(folder);
        return found == m_folders.end() ? none : found->second;
    }
    bool IsRemote() const { return m_remote; }

    // A browser item for an entry of a folder.
    std::unique_ptr<PVFileBrowserItem> MakeItem(const wxString& folder, const Entry& entry) const {
        std::unique_ptr<PVFileBrowserItem> item;
        if (m_remote) {
            item = std::make_unique<PVFileBrowserItemRemote>(entry.name);
            if (entry.folder) {
                item->SetFolderID(entry.id);
            } else {
                item->SetFileID(entry.id);
            }
        } else {
            item = std::make_unique<PVFileBrowserItemLocal>(folder + entry.name);
            if (entry.folder) {
                item->SetFolderID(wxEmptyString);
            } else {
                item->SetFileID(wxEmptyString);
            }
        }
        item->SetSize(entry.size);
        return item;
    }

private:
    bool m_remote;
    std::map<wxString, std::vector<Entry>> m_folders;
};

}  // namespace browsertest
