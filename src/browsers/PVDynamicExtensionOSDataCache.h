#pragma once

// Per-extension file-type descriptions and icon indexes, filled as the
// browsers meet new extensions. Starts empty.

#include <wx/imaglist.h>
#include <wx/string.h>

#include <map>
#include <memory>
#include <mutex>

class CPVDynamicExtensionOSDataCache {
public:
    CPVDynamicExtensionOSDataCache();
    ~CPVDynamicExtensionOSDataCache();

    size_t GetCount() const;
    wxImageList* GetImageList() const { return m_images.get(); }

private:
    struct Entry {
        wxString description;
        int icon = -1;
    };
    mutable std::mutex m_lock;
    std::map<wxString, Entry> m_entries;
    std::unique_ptr<wxImageList> m_images;
};
