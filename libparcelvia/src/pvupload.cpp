// Uploads: the request for an upload address, and the upload of one local file to it
// (whole or in pieces, resumed at an offset) with the reading of the service's final reply.
#include <libxml/tree.h>

#include <cinttypes>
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

constexpr const char* kApiVersion = "1.2";

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<FILE, FileCloser>;

std::string Decimal(int64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    return text;
}

// The text content of the first child element of the reply's root that has the given name.
std::string ChildText(xmlDocPtr doc, const char* name) {
    const xmlNode* root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    for (const xmlNode* child = root != nullptr ? root->children : nullptr; child != nullptr;
         child = child->next) {
        if (child->type == XML_ELEMENT_NODE &&
            std::strcmp(reinterpret_cast<const char*>(child->name), name) == 0) {
            for (const xmlNode* text = child->children; text != nullptr; text = text->next) {
                if (text->type == XML_TEXT_NODE && text->content != nullptr) {
                    return reinterpret_cast<const char*>(text->content);
                }
            }
            return std::string();
        }
    }
    return std::string();
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The local file: the folder path with the file name appended when the folder path is empty or
// ends with a slash or a backslash; otherwise the folder path names the file itself.
std::string LocalPath(const std::string& folder_path, const std::string& file_name) {
    if (folder_path.empty() || folder_path.back() == '/' || folder_path.back() == '\\') {
        return folder_path + file_name;
    }
    return folder_path;
}

// The status number that follows the first blank of a reply text; 0 when there is none.
int32_t StatusAfterFirstBlank(const std::string& reply) {
    const std::size_t blank = reply.find(' ');
    return blank == std::string::npos ? 0 : ParseInt32(reply.substr(blank + 1));
}

// Appends "&NAME=value" unless the test text occurs anywhere in the address already.
void AppendField(std::string& address, const char* test, const char* field, const std::string& value) {
    if (!Contains(address, test)) {
        address += field + URLEncode(value);
    }
}

// The checks before anything is sent; an empty result text means the file may go.
ResultInfo CheckFileSize(int64_t size, int64_t limit, const char* empty_text) {
    if (size < 0) {
        return ResultInfo(0, LIBPVAPI_ERR_FILE, "Unable to check the size of the input file on upload.");
    }
    if (size == 0) {
        return ResultInfo(0, LIBPVAPI_ERR_FILE, empty_text);
    }
    if (limit > 0 && size > limit) {
        return ResultInfo(0, LIBPVAPI_ERR_FILE_TOO_BIG, "Upload file is bigger than the limit.");
    }
    return ResultInfo(0, LIBPVAPI_OK, std::string());
}

}  // namespace

ResultInfo ServiceAPI::UploadGetInfo(const std::string& session_key, int speed_limit, UploadInfo* info) {
    const std::string request = "?method=upload.getInfo&session_key=" + URLEncode(session_key) +
                                "&speed_limit=" + URLEncode(Decimal(speed_limit));
    return RunRequest(request, std::string(), [info](xmlDocPtr doc) {
        if (info != nullptr) {
            info->Read(LookupIn(RootChildAttributes(doc, "upload")));
        }
    });
}

ResultInfo ServiceAPI::AnonymousUploadGetInfo(const std::string& api_key, int speed_limit, UploadInfo* info) {
    const std::string request = "?method=anonymous.uploadGetInfo&api_key=" + URLEncode(api_key) +
                                "&speed_limit=" + URLEncode(Decimal(speed_limit)) +
                                "&api_version=" + URLEncode(kApiVersion);
    return RunRequest(request, std::string(), [info](xmlDocPtr doc) {
        if (info != nullptr) {
            info->Read(LookupIn(RootChildAttributes(doc, "upload")));
        }
    });
}

ResultInfo ServiceAPI::UploadFile(const std::string& session_key, const std::string& file_name,
                                  const std::string& folder_path, const std::string& description,
                                  const std::string& password, const std::string& folder_id,
                                  const std::string& recipient_email, const std::string& recipient_message,
                                  bool notify_uploader, bool chunked, const std::string& redirect_url,
                                  int64_t offset, int64_t length, int speed_limit, ProgressCallback callback,
                                  void* user, UploadInfo* upload_info, FILE* file) {
    const std::string local_path = LocalPath(folder_path, file_name);
    if (offset < 0 || length < 0) {
        return ResultInfo(0, LIBPVAPI_ERR_BAD_ARGUMENT, "Invalid offset or length on upload request.");
    }
    OwnedFile owned;
    if (file == nullptr) {
        owned.reset(std::fopen(local_path.c_str(), "rb"));
        file = owned.get();
        if (file == nullptr) {
            return ResultInfo(0, LIBPVAPI_ERR_FILE, "Can't open file for upload: " + local_path);
        }
    }

    UploadInfo fetched;
    const UploadInfo* info = upload_info != nullptr ? upload_info : &fetched;
    if (info->url.empty()) {
        UploadInfo* target = upload_info != nullptr ? upload_info : &fetched;
        ResultInfo result = UploadGetInfo(session_key, speed_limit, target);
        if (result.GetResult() != LIBPVAPI_OK) {
            return result;
        }
    }

    std::string address = info->url;
    AppendField(address, "&MAX_FILE_SIZE", "&MAX_FILE_SIZE=", Decimal(info->max_file_size));
    AppendField(address, "&UPLOAD_IDENTIFIER=", "&UPLOAD_IDENTIFIER=", info->upload_identifier);
    AppendField(address, "&extra_info=", "&extra_info=", info->extra_info);
    AppendField(address, "&userfile=", "&userfile=", file_name);
    if (!description.empty()) {
        AppendField(address, "&description", "&description=", description);
    }
    if (!password.empty()) {
        AppendField(address, "&password", "&password=", password);
    }
    if (!folder_id.empty()) {
        AppendField(address, "&folder_id", "&folder_id=", folder_id);
    }
    if (!recipient_email.empty()) {
        AppendField(address, "&recipient_email", "&recipient_email=", recipient_email);
    }
    if (!recipient_message.empty()) {
        AppendField(address, "&recipient_message", "&recipient_message=", recipient_message);
    }
    AppendField(address, "&notify_uploader", "&notify_uploader=", notify_uploader ? "1" : "0");
    if (!redirect_url.empty()) {
        AppendField(address, "&redirect_url", "&redirect_url=", redirect_url);
    }
    const int64_t limit = info->max_file_size;

    ResultInfo refused = CheckFileSize(core::FileSize(file), limit, "Unable to upload file: File is empty.");
    if (refused.GetResult() != LIBPVAPI_OK) {
        return refused;
    }

    const core::TransferRequest request = core::TransferRequest::Upload(
        m_proxy, address, m_useragent, file, static_cast<uint64_t>(offset), length, chunked, callback, user);
    const core::TransferResult transfer = MakeTransport().Transfer(request);
    owned.reset();

    if (transfer.code != 0) {
        return ResultInfo(-1, LIBPVAPI_ERR_TRANSFER, transfer.response, transfer.log);
    }
    const std::string& reply = transfer.response;
    const int32_t status = StatusAfterFirstBlank(reply);
    const std::size_t mark = reply.find("file_id=");
    if (mark == std::string::npos) {
        return ResultInfo(status, LIBPVAPI_OK, reply, transfer.log);
    }
    const std::size_t id_start = mark + std::strlen("file_id=");
    // The id ends at the first line feed from its second character on, so an empty first line
    // never gives an empty id.
    const std::size_t id_end = reply.find('\n', id_start + 1);
    std::string id =
        reply.substr(id_start, id_end == std::string::npos ? std::string::npos : id_end - id_start);
    if (!id.empty() && id.back() == '\r') {
        id.pop_back();
    }
    return ResultInfo(status, LIBPVAPI_OK, reply.substr(mark), transfer.log, id);
}

ResultInfo ServiceAPI::AnonymousUploadFile(const std::string& api_key, const std::string& file_name,
                                           const std::string& folder_path, AnonymousUploadResult* result,
                                           const std::string& notify_uploader,
                                           const std::string& recipient_email,
                                           const std::string& recipient_message, bool chunked,
                                           int speed_limit, ProgressCallback callback, void* user) {
    if (result == nullptr) {
        return ResultInfo(0, LIBPVAPI_ERR_BAD_ARGUMENT, "No record for the result of the upload.");
    }
    const std::string local_path = LocalPath(folder_path, file_name);
    OwnedFile file(std::fopen(local_path.c_str(), "rb"));
    if (!file) {
        return ResultInfo(0, LIBPVAPI_ERR_FILE, "Can't open file for upload: " + local_path);
    }
    UploadInfo info;
    ResultInfo got = AnonymousUploadGetInfo(api_key, speed_limit, &info);
    if (got.GetResult() != LIBPVAPI_OK) {
        return got;
    }
    std::string address = info.url + "&MAX_FILE_SIZE=" + URLEncode(Decimal(info.max_file_size)) +
                          "&UPLOAD_IDENTIFIER=" + URLEncode(info.upload_identifier) +
                          "&extra_info=" + URLEncode(info.extra_info) + "&userfile=" + URLEncode(file_name);
    if (!notify_uploader.empty()) {
        address += "&notify_uploader=" + URLEncode(notify_uploader);
    }
    if (!recipient_email.empty()) {
        address += "&recipient_email=" + URLEncode(recipient_email);
    }
    if (!recipient_message.empty()) {
        address += "&recipient_message=" + URLEncode(recipient_message);
    }
    ResultInfo refused = CheckFileSize(core::FileSize(file.get()), info.max_file_size, "File is empty.");
    if (refused.GetResult() != LIBPVAPI_OK) {
        return refused;
    }

    const core::TransferRequest request = core::TransferRequest::Upload(
        m_proxy, address, m_useragent, file.get(), 0, 0, chunked, callback, user);
    const core::TransferResult transfer = MakeTransport().Transfer(request);
    file.reset();
    // A failed transfer is a failure, whatever the reply held.
    if (transfer.code != 0) {
        return ResultInfo(-1, LIBPVAPI_ERR_TRANSFER, transfer.response, transfer.log);
    }
    try {
        xmlDocPtr doc = nullptr;
        const ResultInfo parsed = ParseResponse(transfer.response, &doc);
        if (parsed.GetResult() == LIBPVAPI_OK && doc != nullptr) {
            result->download_url = ChildText(doc, "download_url");
            result->delete_url = ChildText(doc, "delete_url");
            result->file_id = ChildText(doc, "file_id");
            xmlFreeDoc(doc);
        }
    } catch (...) {
        // Only the record suffers from a reply that cannot be read.
    }
    return ResultInfo(StatusAfterFirstBlank(transfer.response), LIBPVAPI_OK, transfer.response, transfer.log,
                      result->file_id);
}

}  // namespace libpvapi
