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
#include "pvrequest.h"
#include "pvxml.h"

namespace libpvapi {

namespace {

// Sent only with the anonymous request for an upload address; UploadGetInfo names no version.
constexpr const char* kApiVersion = "1.2";

// unique_ptr calls its deleter only for a non-null pointer, so fclose never receives the null of a
// failed fopen.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<FILE, FileCloser>;

// The longest value, -9223372036854775808, takes 20 characters and the terminator, so 32 bytes
// hold any int64_t. PRId64 supplies the right format on platforms where int64_t is long and where
// it is long long.
std::string Decimal(int64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    return text;
}

// The text content of the first child element of the reply's root that has the given name.
std::string ChildText(xmlDocPtr doc, const char* name) {
    // A null document or one without a root makes the loop start at null, so callers may pass a
    // failed parse and get an empty string.
    const xmlNode* root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    for (const xmlNode* child = root != nullptr ? root->children : nullptr; child != nullptr;
         child = child->next) {
        if (child->type == XML_ELEMENT_NODE &&
            std::strcmp(reinterpret_cast<const char*>(child->name), name) == 0) {
            // Only nodes of type XML_TEXT_NODE count here, and the first one with content ends the
            // search; GetNodeText in the XML helpers also takes CDATA sections.
            for (const xmlNode* text = child->children; text != nullptr; text = text->next) {
                if (text->type == XML_TEXT_NODE && text->content != nullptr) {
                    return reinterpret_cast<const char*>(text->content);
                }
            }
            // The first element of that name decides: when it has no text the answer is empty,
            // even if a later sibling of the same name has some.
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
    // "/tmp/" with "a.bin" gives "/tmp/a.bin", while "/tmp/a.bin" is taken as it is and the file
    // name then serves only the upload address. A folder given without its closing slash is
    // therefore opened as if it were the file.
    if (folder_path.empty() || folder_path.back() == '/' || folder_path.back() == '\\') {
        return folder_path + file_name;
    }
    return folder_path;
}

// The final reply's text from its "file_id=" line on, as the caller shows it.
std::string FromFileIdLine(const std::string& body) {
    // The search includes the newline so that only the start of a line matches, and + 1 steps over
    // it: in "ok\nfile_id=7" the match is at 2 and the text starts at 3. When there is no such
    // line, npos + 1 wraps to 0 and the whole body is kept.
    const std::size_t line = body.compare(0, 8, "file_id=") == 0 ? 0 : body.find("\nfile_id=") + 1;
    return body.substr(line) + "\n";
}

// Shared by both uploads for a transfer that completed but named no file. The body goes into a
// text the caller may show, so it passes through MaskReplySecrets first.
ResultInfo NoFileId(int32_t status, const std::string& body, const std::string& log) {
    return ResultInfo(status, LIBPVAPI_ERR_TRANSFER,
                      "The upload's final reply holds no valid file id: " + MaskReplySecrets(body), log);
}

// Appends "&NAME=value" unless the test text occurs anywhere in the address already.
void AppendField(std::string& address, const char* test, const char* field, const std::string& value) {
    // A field the service already put into the address wins: with "&MAX_FILE_SIZE=500" present,
    // the value passed here is dropped.
    if (!Contains(address, test)) {
        // Only the value is encoded. The field text brings its own "&" and "=", which must stay as
        // they are to separate it from its neighbours.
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
    // A limit of zero or below means none. The limit itself is still allowed: with 1000, a file of
    // 1000 bytes passes and one of 1001 is refused.
    if (limit > 0 && size > limit) {
        return ResultInfo(0, LIBPVAPI_ERR_FILE_TOO_BIG, "Upload file is bigger than the limit.");
    }
    return ResultInfo(0, LIBPVAPI_OK, std::string());
}

}  // namespace

// Overwrites all three fields on every call; an element the reply lacks leaves its field empty,
// and a null document empties all three.
void ReadAnonymousUploadReply(xmlDocPtr doc, AnonymousUploadResult* result) {
    if (result == nullptr) {
        return;
    }
    result->download_url = ChildText(doc, "download_url");
    result->delete_url = ChildText(doc, "delete_url");
    result->file_id = ChildText(doc, "file_id");
}

ResultInfo ServiceAPI::UploadGetInfo(const std::string& session_key, int speed_limit, UploadInfo* info) {
    const std::string request = "?method=upload.getInfo&session_key=" + URLEncode(session_key) +
                                "&speed_limit=" + URLEncode(Decimal(speed_limit));
    // The lambda holds the caller's pointer, not a copy of the record, so the fields of the
    // "upload" element land directly in it. With a null pointer the request still runs and only
    // its result is reported.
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

// Sends a file, or a part of it, in this order: check arguments, open the file, obtain an upload
// address, add the fields, check the size, transfer, then sort the outcome. Each step returns its
// own error at once, so nothing is sent to the upload address until all the checks have passed.
ResultInfo ServiceAPI::UploadFile(const std::string& session_key, const std::string& file_name,
                                  const std::string& folder_path, const std::string& description,
                                  const std::string& password, const std::string& folder_id,
                                  const std::string& recipient_email, const std::string& recipient_message,
                                  bool notify_uploader, bool chunked, const std::string& redirect_url,
                                  int64_t offset, int64_t length, int speed_limit, ProgressCallback callback,
                                  void* user, UploadInfo* upload_info, FILE* file, bool ask_count_first,
                                  int64_t* service_count) {
    // Set before any return, so a refusal further down leaves -1 instead of a count from an
    // earlier call.
    if (service_count != nullptr) {
        *service_count = -1;
    }
    const std::string local_path = LocalPath(folder_path, file_name);
    // The offset is later cast to uint64_t, where -1 would turn into an enormous position, so
    // negatives must stop here.
    if (offset < 0 || length < 0) {
        return ResultInfo(0, LIBPVAPI_ERR_BAD_ARGUMENT, "Invalid offset or length on upload request.");
    }
    // Holds only a file opened here. A handle passed in by the caller stays the caller's and is
    // not closed on any path.
    OwnedFile owned;
    if (file == nullptr) {
        owned.reset(std::fopen(local_path.c_str(), "rb"));
        file = owned.get();
        if (file == nullptr) {
            return ResultInfo(0, LIBPVAPI_ERR_FILE, "Can't open file for upload: " + local_path);
        }
    }

    // A record from the caller that already has an address is used without a new request. One
    // without is filled in place, so the caller can pass it again for the next part; `fetched`
    // serves when no record was given.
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
    // Optional fields are left out when empty instead of being sent without a value;
    // notify_uploader below has no empty state and goes as "1" or "0".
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

    // Has to follow the address request, which supplies the limit. The size is that of the whole
    // file, even when offset and length select a part.
    ResultInfo refused = CheckFileSize(core::FileSize(file), limit, "Unable to upload file: File is empty.");
    if (refused.GetResult() != LIBPVAPI_OK) {
        return refused;
    }

    core::TransferRequest request = core::TransferRequest::Upload(
        m_proxy, address, m_useragent, file, static_cast<uint64_t>(offset), length, chunked, callback, user);
    request.resume_query = ask_count_first;
    const core::TransferResult transfer = MakeTransport().Transfer(request);
    // Closes the file as soon as the transfer no longer reads it; does nothing for a caller's
    // handle.
    owned.reset();
    // Copied before the outcome is sorted, so the caller also learns the count when the transfer
    // failed.
    if (service_count != nullptr) {
        *service_count = transfer.service_count;
    }

    // Tested ahead of the code, so that trouble with the file is reported as LIBPVAPI_ERR_FILE and
    // not as a transfer error.
    if (transfer.outcome == core::Outcome::kLocalFileFailed) {
        // The file's own failure, not the connection's.
        return ResultInfo(0, LIBPVAPI_ERR_FILE, transfer.response, transfer.log);
    }
    if (transfer.code != 0) {
        return ResultInfo(-1, LIBPVAPI_ERR_TRANSFER, MaskReplySecrets(transfer.response), transfer.log);
    }
    const int32_t status = static_cast<int32_t>(transfer.status);
    // Must come before the search for an id: a part's reply need not hold one and would otherwise
    // end in NoFileId.
    if (transfer.outcome == core::Outcome::kPartial) {
        // The part asked for arrived; the service gives its final reply to the last part only.
        return ResultInfo(status, LIBPVAPI_OK, transfer.response, transfer.log);
    }
    const std::string id = core::FinalReplyFileId(transfer.body);
    if (id.empty()) {
        return NoFileId(status, transfer.body, transfer.log);
    }
    return ResultInfo(status, LIBPVAPI_OK, FromFileIdLine(transfer.body), transfer.log, id);
}

// Takes the same path as UploadFile but always opens its own file, asks for a new address and
// starts at offset 0. The outcome is judged by the file id read into `result`, which is why that
// record is required.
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
    // Opened before the address is requested, so a missing file costs no call to the service.
    OwnedFile file(std::fopen(local_path.c_str(), "rb"));
    if (!file) {
        return ResultInfo(0, LIBPVAPI_ERR_FILE, "Can't open file for upload: " + local_path);
    }
    UploadInfo info;
    ResultInfo got = AnonymousUploadGetInfo(api_key, speed_limit, &info);
    if (got.GetResult() != LIBPVAPI_OK) {
        return got;
    }
    // Fields are joined on without looking for them in the address first, unlike the AppendField
    // calls of UploadFile.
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
        return ResultInfo(-1, LIBPVAPI_ERR_TRANSFER, MaskReplySecrets(transfer.response), transfer.log);
    }
    const int32_t status = static_cast<int32_t>(transfer.status);
    xmlDocPtr doc = nullptr;
    const ResultInfo parsed = ParseResponse(transfer.response, &doc);
    // The holder frees the tree at the end of this block; by then the reader has copied the
    // strings into `result`.
    if (parsed.GetResult() == LIBPVAPI_OK && doc != nullptr) {
        XmlDocHolder held(doc);
        ReadAnonymousUploadReply(doc, result);
    }
    if (result->file_id.empty()) {
        return NoFileId(status, transfer.body, transfer.log);
    }
    return ResultInfo(status, LIBPVAPI_OK, transfer.response, transfer.log, result->file_id);
}

}  // namespace libpvapi
