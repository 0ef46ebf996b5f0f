#include "TransferCommands.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace pvcli {

namespace {

int Fail(CommandContext& context, int code, const std::string& message) {
    context.err << "error " << code << ": " << message << "\n";
    return 1;
}

int Fail(CommandContext& context, const libpvapi::ResultInfo& result) {
    return Fail(context, result.GetResult(), result.GetErrorText());
}

// A whole decimal number without sign; false for anything else.
bool ParseCount(const std::string& text, int64_t& value) {
    if (text.empty() || text.size() > 18) {
        return false;
    }
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    value = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int64_t SizeOfFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

}  // namespace

int UploadCommand(CommandContext& context, const std::vector<std::string>& args) {
    std::string path;
    std::string folder_id;
    std::string description;
    bool whole = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if ((arg == "--folder" || arg == "--description") && i + 1 < args.size()) {
            (arg == "--folder" ? folder_id : description) = args[++i];
        } else if (arg == "--whole") {
            whole = true;
        } else if (!arg.empty() && arg[0] != '-' && path.empty()) {
            path = arg;
        } else {
            return Fail(context, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT,
                        "usage: upload FILE [--folder ID] [--description T] [--whole]");
        }
    }
    if (path.empty()) {
        return Fail(context, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT,
                    "usage: upload FILE [--folder ID] [--description T] [--whole]");
    }
    const std::string session = context.session();
    if (session.empty()) {
        return 1;
    }
    // The path names the file itself; the service is told only its last component.
    const libpvapi::ResultInfo result = context.api.UploadFile(
        session, BaseName(path), path, description, std::string(), folder_id, std::string(), std::string(),
        false, !whole, std::string(), 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (result.GetResult() != libpvapi::LIBPVAPI_OK) {
        return Fail(context, result);
    }
    if (result.GetID().empty()) {
        return Fail(context, libpvapi::LIBPVAPI_ERR_TRANSFER, "the service's reply holds no file id");
    }
    context.out << "file_id=" << result.GetID() << "\n";
    return 0;
}

int DownloadCommand(CommandContext& context, const std::vector<std::string>& args) {
    static const char* const kUsage = "usage: download ID_OR_URL -o FILE [--offset O --length N]";
    std::string source;
    std::string target;
    int64_t offset = 0;
    int64_t length = 0;
    bool has_offset = false;
    bool has_length = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-o" && i + 1 < args.size()) {
            target = args[++i];
        } else if (arg == "--offset" && i + 1 < args.size()) {
            has_offset = ParseCount(args[++i], offset);
            if (!has_offset) {
                return Fail(context, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT, "--offset takes a whole number");
            }
        } else if (arg == "--length" && i + 1 < args.size()) {
            has_length = ParseCount(args[++i], length) && length > 0;
            if (!has_length) {
                return Fail(context, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT, "--length takes a number above 0");
            }
        } else if (!arg.empty() && arg[0] != '-' && source.empty()) {
            source = arg;
        } else {
            return Fail(context, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT, kUsage);
        }
    }
    if (source.empty() || target.empty() || has_offset != has_length) {
        return Fail(context, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT, kUsage);
    }

    // A file id is resolved here, so that the size the service gives can be checked afterwards.
    std::string url = source;
    int64_t expected = has_length ? length : -1;
    std::string session;
    const bool is_address = source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0;
    if (!is_address && (source.size() == 6 || source.size() == 8)) {
        session = context.session();
        if (session.empty()) {
            return 1;
        }
        libpvapi::DownloadInfo info;
        const libpvapi::ResultInfo resolved =
            context.api.DownloadGetInfo(session, source, &info, std::string());
        if (resolved.GetResult() != libpvapi::LIBPVAPI_OK) {
            return Fail(context, resolved);
        }
        url = info.url;
        if (!has_length) {
            expected = info.file_size;
        } else if (offset + length > info.file_size) {
            return Fail(context, libpvapi::LIBPVAPI_ERR_BAD_ARGUMENT,
                        "the range ends beyond the file's " + std::to_string(info.file_size) + " bytes");
        }
    }

    const libpvapi::ByteRange range =
        has_length ? libpvapi::ByteRange::Through(offset, offset + length - 1) : libpvapi::ByteRange::Whole();
    const libpvapi::ResultInfo result = context.api.DownloadFile(session, target, url, false, range, nullptr,
                                                                 nullptr, std::string(), nullptr, false);
    if (result.GetResult() != libpvapi::LIBPVAPI_OK) {
        return Fail(context, result);
    }
    const int64_t written = SizeOfFile(target);
    if (expected >= 0 && written != expected) {
        return Fail(context, libpvapi::LIBPVAPI_ERR_TRANSFER,
                    "received " + std::to_string(written) + " of " + std::to_string(expected) + " bytes");
    }
    return 0;
}

}  // namespace pvcli
