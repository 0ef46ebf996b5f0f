// Downloads: the request for a file's download address, the download of a file (whole or one
// byte range) into a local file, and the generic request of a given request text.
//
// The file name the service reports is only data for the caller: nothing here makes a path of it.
#include <libxml/tree.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "libparcelviaapi.h"
#include "libpvapicore.h"
#include "pvxml.h"

namespace libpvapi {

namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<FILE, FileCloser>;

// The scheme's letter case does not matter ("HTTPS://" is an address).
bool StartsWith(const std::string& text, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    return text.size() >= length &&
           std::equal(prefix, prefix + length, text.begin(), [](char wanted, char given) {
               return wanted == std::tolower(static_cast<unsigned char>(given));
           });
}

bool IsAddress(const std::string& text) {
    return StartsWith(text, "http://") || StartsWith(text, "https://");
}

// Empties a file the caller handed in, so that a download from the start leaves none of its old
// bytes behind.
bool Truncate(FILE* file) {
    return std::fflush(file) == 0 && ftruncate(fileno(file), 0) == 0 && fseeko(file, 0, SEEK_SET) == 0;
}

}  // namespace

ResultInfo ServiceAPI::DownloadGetInfo(const std::string& session_key, const std::string& file_id,
                                       DownloadInfo* info, const std::string& password) {
    std::string request =
        "?method=download.getInfo&session_key=" + URLEncode(session_key) + "&file_id=" + URLEncode(file_id);
    if (!password.empty()) {
        request += "&password=" + URLEncode(password);
    }
    return RunRequest(request, file_id, [info](xmlDocPtr doc) {
        if (info != nullptr) {
            info->Read(LookupIn(RootChildAttributes(doc, "download")));
        }
    });
}

ResultInfo ServiceAPI::DownloadFile(const std::string& session_key, const std::string& local_path,
                                    const std::string& id_or_url, bool append, ByteRange range,
                                    ProgressCallback callback, void* user, const std::string& password,
                                    FILE* file, bool no_file) {
    if (range.offset < 0 || (!range.ToEndOfFile() && range.last < range.offset)) {
        return ResultInfo(-1, LIBPVAPI_ERR_BAD_ARGUMENT, "Invalid byte range on download request",
                          std::string(), id_or_url);
    }
    std::string url = id_or_url;
    int64_t expected_size = range.file_size;
    if (!IsAddress(id_or_url)) {
        if (id_or_url.size() != 6 && id_or_url.size() != 8) {
            return ResultInfo(-1, LIBPVAPI_ERR_BAD_ARGUMENT,
                              "Invalid file ID \"" + core::MaskSecrets(id_or_url) +
                                  "\" on download request (did you forget http(s):// on url?)",
                              std::string(), id_or_url);
        }
        DownloadInfo info;
        ResultInfo resolved = DownloadGetInfo(session_key, id_or_url, &info, password);
        if (resolved.GetResult() != LIBPVAPI_OK) {
            return resolved;
        }
        // The address comes from outside: only the web's schemes may be fetched.
        if (!IsAddress(info.url)) {
            return ResultInfo(
                -1, LIBPVAPI_ERR_TRANSFER,
                "Invalid download address from the service: \"" + core::MaskSecrets(info.url) + "\"",
                resolved.GetLog(), id_or_url);
        }
        url = info.url;
        // The service's size is the one the whole file must have. A size of 0 is one the service did
        // not announce (the field is 0 when absent): nothing is checked against it, and the reply's own
        // length is still checked.
        expected_size = info.file_size > 0 ? info.file_size : -1;
    }

    // Before the local file is touched: an address that may not be fetched changes nothing.
    const std::string refused = RefusedDownloadAddress(url);
    if (!refused.empty()) {
        return ResultInfo(-1, LIBPVAPI_ERR_BAD_ARGUMENT, refused, std::string(), id_or_url);
    }

    OwnedFile owned;
    if (!no_file) {
        if (file == nullptr) {
            owned.reset(std::fopen(local_path.c_str(), append ? "ab" : "wb"));
            file = owned.get();
            if (file == nullptr) {
                return ResultInfo(0, LIBPVAPI_ERR_FILE, "Can't open file for download: " + local_path,
                                  std::string(), id_or_url);
            }
            if (append) {
                fseeko(file, 0, SEEK_END);
            }
        } else if (!append && !Truncate(file)) {
            return ResultInfo(0, LIBPVAPI_ERR_FILE, "Can't open file for download: " + local_path,
                              std::string(), id_or_url);
        }
    }

    core::TransferRequest request = core::TransferRequest::Download(
        m_proxy, url, m_useragent, no_file ? nullptr : file, range, callback, user);
    request.discard_body = no_file;
    request.expected_size = expected_size;
    const core::TransferResult transfer = MakeTransport().Transfer(request);
    // Closing writes what the file still buffers: a full disk may show only here.
    const bool closed = !owned || std::fclose(owned.release()) == 0;
    const int close_errno = errno;

    if (transfer.outcome == core::Outcome::kLocalFileFailed) {
        // The local file's failure, not the connection's: the caller names the file and its reason.
        return ResultInfo(0, LIBPVAPI_ERR_FILE,
                          "Can't write the downloaded file" + (local_path.empty() ? "" : " " + local_path) +
                              ": " + std::strerror(transfer.local_errno),
                          transfer.log, id_or_url);
    }
    if (transfer.code != 0) {
        return ResultInfo(-1, LIBPVAPI_ERR_TRANSFER, core::MaskSecrets(transfer.response), transfer.log,
                          id_or_url);
    }
    if (!closed) {
        return ResultInfo(0, LIBPVAPI_ERR_FILE,
                          "Can't write the downloaded file " + local_path + ": " + std::strerror(close_errno),
                          transfer.log, id_or_url);
    }
    return ResultInfo(static_cast<int32_t>(transfer.status), LIBPVAPI_OK, "Download OK", transfer.log,
                      id_or_url);
}

std::string ServiceAPI::RefusedDownloadAddress(const std::string& url) const {
    return core::RefusedFileAddress(url, MakeTransport().Settings().plain_http_service, false);
}

ResultInfo ServiceAPI::RequestURL(const std::string& request) {
    return RunRequest(request, std::string(), [](xmlDocPtr) {});
}

}  // namespace libpvapi
