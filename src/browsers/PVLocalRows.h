#pragma once

// The local browser's rows without a window: the item of a listed entry and
// the text of its "Date modified" column.

#include <wx/string.h>

#include <cstdint>
#include <memory>

#include "PVFileBrowserItem.h"

namespace pvlocalrows {

constexpr int kDateModifiedColumn = 3;

// The item of one entry of a listed folder (`folder` ends with the separator);
// a file's size is -1 when its status could not be read.
std::unique_ptr<PVFileBrowserItemLocal> ItemOfEntry(const wxString& folder, const wxString& name,
                                                    bool isFolder, int64_t size, int64_t modified);

// The local date and time of the item's modification; empty without a time.
wxString DateModifiedText(const PVFileBrowserItem& item);

}  // namespace pvlocalrows
