// The request frame shared by every request method: percent-encoding, sending, parsing the reply into a
// result, storing the masked request and log, reading the reply, and the one-time session renewal.
#include "pvrequest.h"

#include <curl/curl.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "libpvapicore.h"
#include "pvxml.h"

namespace libpvapi {

namespace {

// Suits fixed ASCII comparisons such as a tag name or URL scheme. The cast to unsigned char
// matters because std::tolower is undefined for negative values, which a plain char can hold for
// bytes above 0x7F.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A text shorter than the prefix compares unequal and does not throw, since position 0 is valid
// even in an empty string.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Masks before the result is built, because these messages may quote the raw reply.
ResultInfo ParseFailure(int32_t status, int32_t code, const std::string& message) {
    return ResultInfo(status, code, MaskReplySecrets(message));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Encoding

std::string URLEncode(const std::string& text) {
    // An empty value is settled here because curl_easy_escape takes a length of 0 to mean "measure
    // with strlen", not "no bytes".
    if (text.empty()) {
        return std::string();
    }
    // Memory from curl_easy_escape belongs to libcurl and must go back through curl_free, so the
    // default deleter of unique_ptr would be wrong.
    struct CurlFree {
        void operator()(char* text) const { curl_free(text); }
    };
    // User data is always encoded, "%41" included: only libcurl's encoder is used, everywhere.
    const std::unique_ptr<char, CurlFree> encoded(
        curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())));
    if (!encoded) {
        throw ServiceError("No memory left to encode a request");
    }
    return std::string(encoded.get());
}

// Only the value is encoded. The name goes in as written, so callers must pass one that is already
// valid in a query, and adding the same name twice gives two keys.
RequestText& RequestText::Add(const char* name, const std::string& value) {
    m_text += '&';
    m_text += name;
    m_text += '=';
    m_text += URLEncode(value);
    return *this;
}

std::vector<std::string> SplitIdList(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, comma - start));
        // For "12,,34," start goes 0, 3, 4, 7: the pieces are "12", "" and "34", and the loop ends
        // because 7 is the text's size, so the final comma adds nothing.
        start = comma + 1;
    }
    return pieces;
}

std::string GetAPIVersion() {
    return kAPIVersion;
}

std::string ServiceAPI::GetVersionInfo() {
    // The versions of the libraries this program runs with, not the ones it was once written against.
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    std::string text = std::string("libparcelvia v") + LibraryVersion() + "\n\tAPI Version: " + kAPIVersion +
                       "\n\tlibXML2 v" + LIBXML_DOTTED_VERSION + "\n\tlibcurl v" +
                       (curl != nullptr && curl->version != nullptr ? curl->version : "unknown");
    // ssl_version is null when libcurl was built without TLS support, and the bracketed part is
    // then left out.
    if (curl != nullptr && curl->ssl_version != nullptr) {
        text += std::string(" (") + curl->ssl_version + ")";
    }
    return text + "\n";
}

// ---------------------------------------------------------------------------------------------------------
// Reply parsing

ResultInfo ParseResponse(const std::string& reply, xmlDocPtr* doc) {
    if (doc != nullptr) {
        *doc = nullptr;
    }
    // In "HTTP/1.1 200 OK" the blanks stand at 8 and 12, so the status is the three characters
    // from 9. Without two blanks no status can be cut out, and the result carries -1 or 1 in its
    // place.
    const std::size_t first_blank = reply.find(' ');
    if (first_blank == std::string::npos) {
        return ParseFailure(-1, LIBPVAPI_ERR_HTTP, "Error parsing HTML: Invalid data.");
    }
    const std::size_t second_blank = reply.find(' ', first_blank + 1);
    if (second_blank == std::string::npos) {
        return ParseFailure(1, LIBPVAPI_ERR_HTTP,
                            "Error parsing HTML: Invalid HTML code. Raw follows:\n" + reply);
    }
    // A status text that is not a number reads as 0, by the same rule as every number of a reply.
    const int32_t status = ParseInt32(reply.substr(first_blank + 1, second_blank - first_blank - 1));
    const std::size_t header_end = reply.find("\r\n\r\n");
    if (header_end == std::string::npos) {
        return ParseFailure(status, LIBPVAPI_ERR_HTTP,
                            "Error parsing HTML: Empty server response (no data). Raw follows:\n" + reply);
    }
    // Only the header part goes into the message, as the body of an error reply is not read.
    if (status != 200) {
        return ParseFailure(status, LIBPVAPI_ERR_HTTP, reply.substr(0, header_end));
    }
    // The 4 skips the "\r\n\r\n" itself, so the body starts at its first own byte.
    const std::string body = reply.substr(header_end + 4);
    // A web page in place of a reply (a proxy's or a maintenance page) is told apart by its first tag.
    const std::size_t tag_start = body.find_first_not_of(" \t\r\n");
    const std::size_t tag_end =
        tag_start == std::string::npos ? std::string::npos : body.find('>', tag_start);
    // Holds the first tag from "<" to ">" in lower case, so "<HTML>" is recognised too. A body
    // without a complete tag gives an empty head and goes on to the XML parser, which reports what
    // is wrong.
    const std::string head =
        tag_end == std::string::npos ? std::string() : Lower(body.substr(tag_start, tag_end - tag_start + 1));
    if (StartsWith(head, "<html") || StartsWith(head, "<!doctype")) {
        return ParseFailure(
            status, LIBPVAPI_ERR_HTML,
            "Error parsing XML: The input data header is HTML:" + head + "\nRaw follows: " + reply);
    }
    // The parser reads the declaration and its encoding itself; a reply without one is UTF-8.
    std::string parser_error;
    int parser_line = 0;
    // The holder frees the tree on every early return and on a throw; only the release() at the
    // end hands it on.
    XmlDocHolder parsed(ParseReplyDocument(body, std::string(), &parser_error, &parser_line));
    if (!parsed) {
        return ParseFailure(status, LIBPVAPI_ERR_XML,
                            "Error parsing XML: Invalid XML: " + parser_error +
                                "Line: " + std::to_string(parser_line) + "\nXML Follows: " + body);
    }
    const xmlNodePtr root = xmlDocGetRootElement(parsed.get());
    const auto root_values = NodeToMap(root);
    // NodeToMap puts the element's own name beside its attributes under "node_name". at() throws
    // if that key is absent, and RunRequestWith turns the throw into an exception result.
    const std::string root_name = root_values.at("node_name");
    if (root_name != "result" && root_name != "upload_done") {
        return ResultInfo(status, LIBPVAPI_ERR_XML,
                          "Error parsing XML: Root node is not <result> or <upload_done>");
    }
    const std::string id = GetNodeText(FindChildElement(root, "id"));
    const auto status_attribute = root_values.find("status");
    // The service can report a failure inside a 200 reply. The code and text then come from the
    // "error" child's attributes, and the tree is freed, so no reader runs on a failed reply.
    if (status_attribute != root_values.end() && status_attribute->second == "fail") {
        const auto error = NodeToMap(FindChildElement(root, "error"));
        const auto value = LookupIn(error);
        return ResultInfo(status, ParseInt32(value("code")), value("text"), std::string(), id);
    }
    if (doc != nullptr) {
        *doc = parsed.release();
    }
    return ResultInfo(status, LIBPVAPI_OK, body, std::string(), id);
}

// ---------------------------------------------------------------------------------------------------------
// The request frame

URLResponse ServiceAPI::MakeURLRequest(const std::string& url) {
    // Returns the reply as raw text: nothing here parses it or renews a session, unlike
    // RunRequestWith.
    core::Transport transport = MakeTransport();
    const core::TransferResult transferred =
        transport.Transfer(core::TransferRequest::ServiceRequest(m_proxy, url, m_useragent));
    return URLResponse{transferred.response, transferred.log};
}

namespace {

bool IsHttps(const std::string& url) {
    return Lower(url.substr(0, 8)) == "https://";
}

}  // namespace

namespace {

// Replaces the session key in a full request URL; false when the URL carries none.
bool ReplaceSessionKey(std::string& url, std::size_t query_start, const std::string& key) {
    static const std::string kName = "session_key=";
    // The leading "?" or "&" is part of the search so that a longer key merely ending in
    // "session_key" is not taken for it. The search starts at query_start, which keeps the
    // endpoint's own text out of it.
    std::size_t pos = url.find("?" + kName, query_start);
    if (pos == std::string::npos) {
        pos = url.find("&" + kName, query_start);
    }
    if (pos == std::string::npos) {
        return false;
    }
    // The 1 covers the "?" or "&" in front of the name. In "&session_key=abc&x=1" found at 0, the
    // value runs from 13 up to 16.
    const std::size_t value_start = pos + 1 + kName.size();
    std::size_t value_end = url.find('&', value_start);
    if (value_end == std::string::npos) {
        value_end = url.size();
    }
    // An empty value counts as no key, so a request sent without a session is not repeated with
    // one.
    if (value_end == value_start) {
        return false;
    }
    url.replace(value_start, value_end - value_start, URLEncode(key));
    return true;
}

}  // namespace

ResultInfo ServiceAPI::RunRequest(const std::string& request, const std::string& call_id,
                                  const ReplyReader& reader) {
    return RunRequestWith(request, call_id, reader, core::kAttempts, nullptr);
}

// Sends the request, parses the reply, runs the reader on the tree and, if the session can be
// renewed, does it all once more with the new key. Failures in parsing or reading come back as
// result codes, not exceptions. If given, lost tells whether the last exchange ended with a
// transfer error; it stays false when the endpoint is refused.
ResultInfo ServiceAPI::RunRequestWith(const std::string& request, const std::string& call_id,
                                      const ReplyReader& reader, int attempts, bool* lost) {
    if (lost != nullptr) {
        *lost = false;
    }
    // Tested before any transfer, so a request with its session key is not sent to a plain http
    // endpoint.
    if (!IsHttps(m_url)) {
        ResultInfo refused(-1, LIBPVAPI_ERR_BAD_ARGUMENT,
                           "The service endpoint must be an https address: " + MaskReplySecrets(m_url));
        refused.SetRequest(core::MaskSecrets(request));
        refused.SetID(call_id);
        return refused;
    }
    std::string url = m_url + request;
    ResultInfo result;
    // pass is 0 for the first exchange and 1 for the one after a renewal, so there are at most
    // two. The attempts inside a transfer are counted separately by the transport.
    for (int pass = 0;; ++pass) {
        result = ResultInfo();
        URLResponse response;
        core::TransferRequest exchange = core::TransferRequest::ServiceRequest(m_proxy, url, m_useragent);
        exchange.attempts = attempts;
        const core::TransferResult transferred = MakeTransport().Transfer(exchange);
        response = URLResponse{transferred.response, transferred.log};
        if (lost != nullptr) {
            *lost = transferred.code != 0;
        }
        // Declared outside the try so that the holder below can take over the tree; it is still
        // null if parsing threw.
        xmlDocPtr raw_doc = nullptr;
        std::string log = response.log;
        try {
            result = ParseResponse(response.data, &raw_doc);
        } catch (...) {
            result = ResultInfo(-1, LIBPVAPI_ERR_EXCEPTION,
                                "Error: Unknown error parsing the response from the server");
            log += "\nError: *** Exception while parsing XML\n";
        }
        XmlDocHolder doc(raw_doc);
        // The stored request is the caller's original text, masked, even on the second pass, where
        // the URL sent holds the renewed key.
        result.SetRequest(core::MaskSecrets(request));
        result.SetLog(MaskReplySecrets(log));
        // Masking the message leaves the parsed tree untouched, so the reader still gets real
        // values, such as a session key in a login reply.
        result.message = MaskReplySecrets(result.message);
        if (result.id.empty()) {
            result.SetID(call_id);
        }
        if (result.code == LIBPVAPI_OK) {
            // Without a reader, a parsed tree alone counts as read. If the reader throws, the
            // result becomes a failure, but whatever it had already stored in its records stays
            // there.
            bool read = doc != nullptr;
            if (read && reader) {
                try {
                    reader(doc.get());
                } catch (...) {
                    read = false;
                }
            }
            if (!read) {
                result.http_status = -1;
                result.code = LIBPVAPI_ERR_EXCEPTION;
                result.message = "Error: Unknown error parsing data from the server response";
                result.log += "\nError: *** Exception while executing inner macro code\n";
            }
        }
        if (pass > 0 || m_authcallback == nullptr || !IsRenewableSessionCode(result.code)) {
            return result;
        }
        // Both steps must succeed before another pass. If no key is obtained or the URL has none
        // to replace, the caller gets the first result with its session error, not the login's
        // failure.
        const std::string key = RenewSessionKey();
        if (key.empty() || !ReplaceSessionKey(url, m_url.size(), key)) {
            return result;
        }
    }
}

std::string ServiceAPI::RenewSessionKey() {
    if (m_authcallback == nullptr) {
        return std::string();
    }
    std::string api_key;
    std::string user_name;
    std::string password;
    std::string app_version;
    AuthInfo* auth = nullptr;
    // The application's callback supplies the login data and points auth at the record AuthLogin
    // fills. A false return or any empty text means no renewal. A null auth also gives no key, as
    // there is nowhere to read it from.
    if (!m_authcallback(&api_key, &user_name, &password, &app_version, &auth)) {
        return std::string();
    }
    if (api_key.empty() || user_name.empty() || password.empty() || app_version.empty()) {
        return std::string();
    }
    const ResultInfo login = AuthLogin(api_key, user_name, password, app_version, auth);
    if (login.code != LIBPVAPI_OK || auth == nullptr) {
        return std::string();
    }
    return auth->session_key;
}

// ---------------------------------------------------------------------------------------------------------
// Paths

std::vector<std::string> ServiceAPI::SplitPath(const std::string& path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        if (slash > start) {
            names.push_back(path.substr(start, slash - start));
        }
        start = slash + 1;
    }
    return names;
}

namespace {

// Made locally without a reply, hence the status -1.
ResultInfo NotFound(const std::string& what, const std::string& name) {
    return ResultInfo(-1, LIBPVAPI_ERR_BAD_ARGUMENT, what + " not found: " + name);
}

}  // namespace

ResultInfo ServiceAPI::GetFolderIDFromPath(const std::string& session_key, const std::string& path,
                                           std::string* folder_id) {
    // The walk starts at folder id "0" and lists one folder per name: for "a/b" it lists "0" to
    // find a, then a's id to find b. An empty path makes no request and gives "0" with the OK
    // result set here. folder_id is written only on success.
    std::string current = "0";
    ResultInfo result(200, LIBPVAPI_OK, std::string());
    for (const std::string& name : SplitPath(path)) {
        FolderContents contents;
        result = FoldersGetContents(session_key, current, &contents);
        if (result.code != LIBPVAPI_OK) {
            return result;
        }
        // Names must match exactly, case included, and with duplicates the first in the listing
        // wins.
        const auto found = std::find_if(contents.folders.begin(), contents.folders.end(),
                                        [&name](const auto& folder) { return folder->name == name; });
        if (found == contents.folders.end()) {
            return NotFound("Folder", name);
        }
        current = (*found)->id;
    }
    if (folder_id != nullptr) {
        *folder_id = current;
    }
    return result;
}

ResultInfo ServiceAPI::GetFileIDFromPath(const std::string& session_key, const std::string& path,
                                         std::string* file_id) {
    std::vector<std::string> names = SplitPath(path);
    if (names.empty()) {
        return NotFound("File", path);
    }
    const std::string file_name = names.back();
    // rfind finds the last name even when a folder shares it: in "docs/a/a/" the cut is 7, which
    // leaves "docs/a/" as the folder path. Only slashes can follow the last name, so the last
    // match is the right one.
    const std::size_t cut = path.rfind(file_name);
    std::string folder_id;
    ResultInfo result = GetFolderIDFromPath(session_key, path.substr(0, cut), &folder_id);
    if (result.code != LIBPVAPI_OK) {
        return result;
    }
    FolderContents contents;
    result = FoldersGetContents(session_key, folder_id, &contents);
    if (result.code != LIBPVAPI_OK) {
        return result;
    }
    for (const auto& file : contents.files) {
        if (file->name == file_name) {
            if (file_id != nullptr) {
                *file_id = file->id;
            }
            return result;
        }
    }
    // A name of an id's length that matches no file may be the file's id itself.
    if (file_name.size() == 6 || file_name.size() == 8) {
        FileInfo info;
        result = FilesGetInfo(session_key, file_name, &info);
        if (result.code == LIBPVAPI_OK) {
            if (file_id != nullptr) {
                *file_id = info.id.empty() ? file_name : info.id;
            }
            return result;
        }
    }
    // Also reached when the lookup by id fails; the caller then sees this result in place of that
    // lookup's own.
    return NotFound("File", file_name);
}

}  // namespace libpvapi
