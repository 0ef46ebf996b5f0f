// The "upload" and "download" commands of pvcli.
#pragma once

#include <string>
#include <vector>

#include "CliApp.h"

namespace pvcli {

// upload FILE [--folder ID] [--description T] [--whole]: prints "file_id=" and the id.
// 0 only when the service confirmed the whole file.
int UploadCommand(CommandContext& context, const std::vector<std::string>& args);

// download ID_OR_URL -o FILE [--offset O --length N]: exactly N bytes from byte O (counted from 0)
// written at the start of FILE; without them the whole file. 0 only when the data arrived whole.
int DownloadCommand(CommandContext& context, const std::vector<std::string>& args);

}  // namespace pvcli
