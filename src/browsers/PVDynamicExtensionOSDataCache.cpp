#include "PVDynamicExtensionOSDataCache.h"

CPVDynamicExtensionOSDataCache::CPVDynamicExtensionOSDataCache()
    : m_images(std::make_unique<wxImageList>(16, 16, true)) {}

CPVDynamicExtensionOSDataCache::~CPVDynamicExtensionOSDataCache() = default;

size_t CPVDynamicExtensionOSDataCache::GetCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.size();
}
