#pragma once

// The "Type" text and icon of each file extension met, asked of the system's
// file-type database once per extension and kept for the run, and the one
// image list both browsers draw their rows with: 19 built-in pictures, then
// the system's icons in the order they were first met.

#include <wx/bitmap.h>
#include <wx/imaglist.h>
#include <wx/string.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "PVFileTypeSource.h"

// The system's file-type database, replaceable by tests.
class PVSystemFileTypes {
public:
    virtual ~PVSystemFileTypes() = default;
    struct Answer {
        bool known = false;
        wxString description;
        wxString iconFile;  // empty when the system names none
        int iconIndex = 0;  // index inside iconFile
    };
    virtual Answer Ask(const wxString& extension) = 0;
    // The icon at the location scaled to 24 x 24; an invalid bitmap when it
    // does not load.
    virtual wxBitmap LoadIcon(const wxString& file, int index) = 0;
};

// Through the toolkit's MIME types manager.
class PVMimeFileTypes : public PVSystemFileTypes {
public:
    Answer Ask(const wxString& extension) override;
    wxBitmap LoadIcon(const wxString& file, int index) override;
};

class CPVDynamicExtensionOSDataCache : public PVFileTypeSource {
public:
    CPVDynamicExtensionOSDataCache();
    explicit CPVDynamicExtensionOSDataCache(std::unique_ptr<PVSystemFileTypes> system);
    ~CPVDynamicExtensionOSDataCache() override;
    CPVDynamicExtensionOSDataCache(const CPVDynamicExtensionOSDataCache&) = delete;
    CPVDynamicExtensionOSDataCache& operator=(const CPVDynamicExtensionOSDataCache&) = delete;

    const PVExtensionOSData& GetDescriptionAndIcon(const wxString& extension) override;
    wxImageList* GetImageList() const { return m_imagelist.get(); }
    size_t GetCount() const { return m_extensions.size(); }

    // Makes this cache the one every browser item asks (and undoes it when
    // destroyed).
    void InstallForItems();

private:
    // Adds a system icon; its index, or -1 when the image list refused it.
    int AddSystemIcon(const wxBitmap& icon);

    std::mutex m_mutex;
    int m_internalindex = 0;
    std::unique_ptr<wxImageList> m_imagelist;
    std::unordered_map<wxString, std::unique_ptr<PVExtensionOSData>> m_extensions;
    std::unique_ptr<PVExtensionOSData> m_default;
    std::unique_ptr<PVSystemFileTypes> m_system;
    bool m_installed = false;
};
