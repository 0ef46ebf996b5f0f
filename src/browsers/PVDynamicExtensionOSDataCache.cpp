/*
 * Gives each file extension a description and a picture index, asking the system once and keeping
 * the answer. The constructor first fills the image list with the built-in pictures, and icons
 * loaded from the system are appended behind them. A lookup tries the stored records, then the
 * system, then fills whatever is still missing with a fallback description and a group picture.
 * File items use the cache only after InstallForItems, and the destructor withdraws it again.
 */
#include "PVDynamicExtensionOSDataCache.h"

#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/iconloc.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mimetype.h>

#include "PVBrowserPictures.h"
#include "PVFileBrowserItem.h"

namespace {
constexpr int kPictureSize = 24;
}

PVSystemFileTypes::Answer PVMimeFileTypes::Ask(const wxString& extension) {
    Answer answer;
    // Suppresses the toolkit's log messages while in scope, since an unknown extension is an
    // ordinary case here.
    wxLogNull quiet;
    // The manager hands over a new object that the caller must delete, hence the unique_ptr.
    std::unique_ptr<wxFileType> type(wxTheMimeTypesManager->GetFileTypeFromExtension(extension));
    if (!type) {
        return answer;
    }
    answer.known = true;
    type->GetDescription(&answer.description);
    wxIconLocation location;
    if (type->GetIcon(&location) && location.IsOk()) {
        answer.iconFile = location.GetFileName();
#ifdef __WINDOWS__
        answer.iconIndex = location.GetIndex();
#endif
    }
    return answer;
}

wxBitmap PVMimeFileTypes::LoadIcon(const wxString& file, int /*index*/) {
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(file)) {
        return wxBitmap();
    }
    // The image list holds pictures of one size only; other icons are stretched to it without
    // keeping their proportions.
    if (image.GetWidth() != kPictureSize || image.GetHeight() != kPictureSize) {
        image.Rescale(kPictureSize, kPictureSize, wxIMAGE_QUALITY_HIGH);
    }
    return wxBitmap(image);
}

CPVDynamicExtensionOSDataCache::CPVDynamicExtensionOSDataCache()
    : CPVDynamicExtensionOSDataCache(std::make_unique<PVMimeFileTypes>()) {}

CPVDynamicExtensionOSDataCache::CPVDynamicExtensionOSDataCache(std::unique_ptr<PVSystemFileTypes> system)
    : m_imagelist(std::make_unique<wxImageList>(kPictureSize, kPictureSize, true, 1)),
      m_extensions(100),
      m_system(std::move(system)) {
    // Adding in enum order makes each type's value its position in the list, so an icon value
    // serves directly as an image index. The assertion below checks this.
    for (int index = ftWarning; index < ftAny; ++index) {
        m_imagelist->Add(DrawFileTypePicture(index));
        ++m_internalindex;
    }
    wxASSERT(m_internalindex == ftAny);
    m_default = std::make_unique<PVExtensionOSData>(PVExtensionOSData{wxGetTranslation("File"), ftAny});
    m_imagelist->Add(DrawFileTypePicture(ftAny));
    ++m_internalindex;
}

CPVDynamicExtensionOSDataCache::~CPVDynamicExtensionOSDataCache() {
    // A cache that was never installed must not clear a source that another one set.
    if (m_installed) {
        PVFileBrowserItem::SetTypeSource(nullptr);
    }
}

void CPVDynamicExtensionOSDataCache::InstallForItems() {
    PVFileBrowserItem::SetTypeSource(this);
    m_installed = true;
}

int CPVDynamicExtensionOSDataCache::AddSystemIcon(const wxBitmap& icon) {
    // Held over both the addition and the new count, so the two change together.
    std::lock_guard<std::mutex> lock(m_mutex);
    const int index = m_imagelist->Add(icon);
    if (index < 0) {
        return -1;
    }
    m_internalindex = m_imagelist->GetImageCount();
    return index;
}

const PVExtensionOSData& CPVDynamicExtensionOSDataCache::GetDescriptionAndIcon(const wxString& extension) {
    if (extension.empty()) {
        return *m_default;
    }
    const auto known = m_extensions.find(extension);
    if (known != m_extensions.end()) {
        // Records sit behind pointers, so references handed out earlier stay valid when the map
        // grows.
        return *known->second;
    }
    auto record = std::make_unique<PVExtensionOSData>();
    const PVSystemFileTypes::Answer answer = m_system->Ask(extension);
    // An extension the system does not know is still stored below with its fallbacks, so it is not
    // asked about again.
    if (answer.known) {
        record->description = answer.description;
        if (!answer.iconFile.empty() && wxFileName::FileExists(answer.iconFile)) {
            try {
                const wxBitmap icon = m_system->LoadIcon(answer.iconFile, answer.iconIndex);
                if (icon.IsOk()) {
                    record->icon = AddSystemIcon(icon);
                }
            } catch (...) {
                // A broken icon file only costs the system's picture.
                record->icon = -1;
            }
        }
    }
    if (record->description.empty()) {
        record->description = FallbackDescription(extension);
    }
    // Still negative when the system named no icon, its file was missing or loading failed.
    if (record->icon < 0) {
        record->icon = ExtensionGroupIcon(extension);
    }
    // Taken before the move, which leaves record empty; the object itself stays where it is.
    const PVExtensionOSData& stored = *record;
    m_extensions.emplace(extension, std::move(record));
    return stored;
}
