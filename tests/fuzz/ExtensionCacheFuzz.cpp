// File extensions come from names the service and the disk give: each gets its type text and icon.
#include "FuzzSupport.h"
#include "PVFileBrowserItem.h"
#include "PVFileTypeSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString text = pvfuzz::Text(pvfuzz::Bytes(data, size));
    const int group = ExtensionGroupIcon(text);
    pvfuzz::Require(group >= 0 && group < ftBuiltInCount, "a group icon is a built-in picture");
    (void)FallbackDescription(text);
    PVPlainFileTypes types;
    const PVExtensionOSData& record = types.GetDescriptionAndIcon(text.Lower());
    pvfuzz::Require(record.icon >= 0 && !record.description.empty(), "every extension gets a type and icon");

    PVFileBrowserItem item(text);
    item.RefreshTypeAndIcon();
    pvfuzz::Require(item.GetIconIndex() >= 0, "every item gets an icon");
    return 0;
}
