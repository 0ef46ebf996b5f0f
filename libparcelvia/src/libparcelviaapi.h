// The Parcelvia service client library: the client object, its results and the records the service's
// replies are read into. No wx here; one client object per thread (copies for workers).
#pragma once

#include <libxml/tree.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace libpvapi {

// Version of the program this library is built for.
const char* LibraryVersion();

// The one exception type of the library: thrown only where no result can be given (a client object
// that cannot be made); every request reports through its result code instead.
class ServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------------------
// Result codes

// Codes of ResultInfo::code. Any value not listed here is the service's own error code, passed through.
enum LIBPV_ErrorCode : int32_t {
    LIBPVAPI_OK = 0,
    LIBPVAPI_ERR_FILE_TOO_BIG = 400,
    LIBPVAPI_ERR_FILE = 401,
    LIBPVAPI_ERR_BAD_ARGUMENT = 402,
    LIBPVAPI_ERR_HTTP = 403,
    LIBPVAPI_ERR_TRANSFER = 404,
    LIBPVAPI_ERR_UNKNOWN = 405,
    LIBPVAPI_ERR_XML = 406,
    LIBPVAPI_ERR_HTML = 407,
    LIBPVAPI_ERR_EXCEPTION = 409,
};

// Service codes the library and the application act on.
enum LIBPV_ServiceCode : int32_t {
    LIBPVAPI_SERVICE_NO_SESSION = 3,       // no session: the application logs in again
    LIBPVAPI_SERVICE_SESSION_INVALID = 6,  // session key no longer valid: renewal
    LIBPVAPI_SERVICE_SESSION_EXPIRED = 7,  // session key expired: renewal
    LIBPVAPI_SERVICE_NO_SUCH_FOLDER = 10,  // folder does not exist
    LIBPVAPI_SERVICE_INVALID_EMAIL = 24,   // address-book: invalid e-mail address
    LIBPVAPI_SERVICE_CONTACT_EXISTS = 28,  // address-book: address already present
};

// True for the service codes that the session renewal reacts to (6 and 7).
bool IsRenewableSessionCode(int32_t code);

// ---------------------------------------------------------------------------------------------------------
// Number rules of the replies

// Signed 64-bit decimal: leading white space skipped, optional sign, digits up to the first other
// character; no digits give 0; values beyond the range saturate.
int64_t ParseInt64(const std::string& text);
// The same rule with a signed 32-bit range (saturating at the 32-bit bounds).
int32_t ParseInt32(const std::string& text);
// True exactly when the text is "1".
bool ParseFlag(const std::string& text);

// Supplies the text of one named reply value (a child element's text or an attribute's value);
// a value that is missing gives an empty text.
using ValueLookup = std::function<std::string(const std::string& name)>;
// A ValueLookup over a map such as the one NodeToMap gives.
ValueLookup LookupIn(const std::map<std::string, std::string>& values);

// ---------------------------------------------------------------------------------------------------------
// The result of every request

class ResultInfo {
public:
    // The preset of every request before its reply is examined: (-1, 405, "Unknown error").
    ResultInfo();
    ResultInfo(int32_t http_status, int32_t code, std::string message, std::string log = std::string(),
               std::string id = std::string());

    int32_t GetHTTPStatus() const { return http_status; }
    int32_t GetResult() const { return code; }
    const std::string& GetMessage() const { return message; }
    const std::string& GetLog() const { return log; }
    const std::string& GetID() const { return id; }
    const std::string& GetRequest() const { return request; }
    // The message when the code is not 0, otherwise "No error".
    std::string GetErrorText() const;

    void SetRequest(const std::string& text) { request = text; }
    void SetLog(const std::string& text) { log = text; }
    void SetID(const std::string& text) { id = text; }

    int32_t http_status = -1;
    int32_t code = LIBPVAPI_ERR_UNKNOWN;
    std::string message = "Unknown error";
    std::string log;
    std::string id;
    std::string request;  // relative to the endpoint, beginning "?method=", secrets masked
};

// ---------------------------------------------------------------------------------------------------------
// Records. Every Read() overwrites all the fields the record takes from a reply, by the number rules above.

struct SessionInfo {
    std::string session;
    int64_t bandwidth_left = 0;
    int64_t diskspace_left = 0;
    int64_t diskspace_used = 0;
    int32_t points = 0;

    // From the texts "session", "bandwidth_left", "diskspace_left", "diskspace_used", "points".
    void Read(const ValueLookup& value);
};

struct AuthInfo {
    std::string session_key;
    std::string email;
    std::string membership_type;
    int64_t membership_ends = 0;
    bool capable_upload = false;
    bool capable_download = false;
    bool capable_folders = false;
    bool capable_files = false;
    int32_t chat_ready = 0;
    SessionInfo session_info;

    // From the login reply's child texts, in the order of the fields, session_info included.
    void Read(const ValueLookup& value);
};

struct UploadInfo {
    std::string url;
    std::string progress_url;
    int64_t max_file_size = 0;  // 0 = no limit
    std::string upload_identifier;
    std::string extra_info;

    void Read(const ValueLookup& value);  // attributes of "upload"
};

// Output of the session-less upload.
struct AnonymousUploadResult {
    std::string download_url;
    std::string delete_url;
    std::string file_id;
};

struct DownloadInfo {
    std::string file_id;
    std::string url;
    std::string name;
    int64_t file_size = 0;

    void Read(const ValueLookup& value);  // attributes of "download"
};

struct FileInfo {
    std::string id;
    std::string name;
    std::string description;
    std::string password;
    std::string folder_id;
    std::string direct_download_url;
    std::string download_page_url;
    int64_t upload_time = 0;
    int64_t file_size = 0;
    int32_t downloads = 0;
    int64_t last_download_time = 0;
    int64_t time_limit = 0;
    int32_t download_limit = 0;
    int32_t limit_action = 0;
    std::string limit_action_to_folder;
    bool business_shared = false;
    bool not_owned = false;

    void Read(const ValueLookup& value);  // attributes of "file"
};

struct FolderInfo {
    std::string id;
    std::string name;
    std::string public_url;
    std::string rss_url;
    std::string parent_folder_id;
    bool shared = false;
    int32_t total_folders = 0;
    int32_t total_files = 0;
    int64_t total_size = 0;
    bool business_shared = false;
    bool not_owned = false;
    std::string password;

    void Read(const ValueLookup& value);  // attributes of "folder"
};

struct ContactInfo {
    std::string email;
    std::string name;
    std::string description;
    int32_t type = -1;  // -1 = unset (a contact read from a reply without "type" has 0)

    void Read(const ValueLookup& value);  // attributes of "contact"
};

struct ProviderInfo {
    std::string name;
    std::string url;
    std::string icon;

    void Read(const ValueLookup& value);  // attributes of "provider"
};

struct ErrorInfo {
    std::string id;
    std::string text;
    int32_t code = 0;

    void Read(const ValueLookup& value);  // attributes of "error"
};

// Lists that the move and delete requests append to; the records belong to the caller.
using FileInfoList = std::vector<std::unique_ptr<FileInfo>>;
using FolderInfoList = std::vector<std::unique_ptr<FolderInfo>>;
using ErrorInfoList = std::vector<std::unique_ptr<ErrorInfo>>;

// The listing of a folder (folders.getContents). While `owns` is true the records are deleted with it;
// otherwise they are left to whoever took the pointers.
class FolderContents {
public:
    FolderContents() = default;
    FolderContents(const FolderContents&) = delete;
    FolderContents& operator=(const FolderContents&) = delete;
    FolderContents(FolderContents&&) = default;
    FolderContents& operator=(FolderContents&&) = default;
    ~FolderContents();

    unsigned GetFileCount() const { return static_cast<unsigned>(files.size()); }
    unsigned GetFolderCount() const { return static_cast<unsigned>(folders.size()); }
    // Null when the index is not below the count.
    FileInfo* GetFile(unsigned index) const;
    FolderInfo* GetFolder(unsigned index) const;
    // Append a record; the list takes it over.
    void AddFile(FileInfo* file);
    void AddFolder(FolderInfo* folder);
    void AddFile(std::unique_ptr<FileInfo> file) { files.push_back(std::move(file)); }
    void AddFolder(std::unique_ptr<FolderInfo> folder) { folders.push_back(std::move(folder)); }
    const std::string& GetMessage() const { return message; }
    void SetMessage(const std::string& text) { message = text; }

    std::vector<std::unique_ptr<FileInfo>> files;
    std::vector<std::unique_ptr<FolderInfo>> folders;
    std::string message;
    bool owns = true;
};

// folders.getShared: the shared folder itself, then its contents.
struct SharedFolderInfo {
    FolderInfo folder;
    FolderContents contents;
};

// The address book (addressbook.list); always owns its contacts.
class AddressBookInfo {
public:
    AddressBookInfo() = default;
    AddressBookInfo(const AddressBookInfo&) = delete;
    AddressBookInfo& operator=(const AddressBookInfo&) = delete;
    ~AddressBookInfo() { Clear(); }

    unsigned GetContactCount() const { return static_cast<unsigned>(contacts.size()); }
    ContactInfo* GetContact(unsigned index) const;  // null when out of range
    void AddContact(ContactInfo* contact);          // takes it over
    void AddContact(std::unique_ptr<ContactInfo> contact) { contacts.push_back(std::move(contact)); }
    const std::string& GetMessage() const { return message; }
    void SetMessage(const std::string& text) { message = text; }
    void Clear() { contacts.clear(); }

    std::vector<std::unique_ptr<ContactInfo>> contacts;
    std::string message;
};

// auth.getProviders. While `owns` is true the records are deleted with it.
class ProvidersInfo {
public:
    ProvidersInfo() = default;
    ProvidersInfo(const ProvidersInfo&) = delete;
    ProvidersInfo& operator=(const ProvidersInfo&) = delete;
    ~ProvidersInfo();

    unsigned GetProviderCount() const { return static_cast<unsigned>(providers.size()); }
    ProviderInfo* GetProvider(unsigned index) const;  // null when out of range
    void AddProvider(ProviderInfo* provider);         // takes it over
    void AddProvider(std::unique_ptr<ProviderInfo> provider) { providers.push_back(std::move(provider)); }

    std::vector<std::unique_ptr<ProviderInfo>> providers;
    bool owns = true;
};

// ---------------------------------------------------------------------------------------------------------
// Proxy settings

enum ProxyType : int32_t { PROXY_NONE = 0, PROXY_HTTP = 1, PROXY_SOCKS4 = 2, PROXY_SOCKS5 = 3 };

struct ProxyInfo {
    bool enabled = false;
    int32_t type = PROXY_NONE;
    std::string address;  // host, optionally ":" and the port
    bool use_auth = false;
    std::string credentials;  // user name, ":" and the password (the password may hold ":" or "@")

    // Null when the text is empty, so that the transport passes nothing rather than an empty text.
    const char* GetAddress() const { return address.empty() ? nullptr : address.c_str(); }
    const char* GetCredentials() const { return credentials.empty() ? nullptr : credentials.c_str(); }
};

// ---------------------------------------------------------------------------------------------------------
// Transport results and callbacks

// The raw reply of MakeURLRequest: headers and body, or the transport's failure text.
struct URLResponse {
    std::string data;
    std::string log;
};

// Called during a file transfer with the total of the current request and the bytes moved so far counted
// from the start of the file. Return 0 to go on, -1 to stop (a user stop); any other value aborts the
// current request as a failed attempt.
using ProgressCallback = int32_t (*)(void* user, int64_t total, int64_t done);

// Supplies credentials for the one-time session renewal: fills the four texts and the record pointer and
// returns true when it has them.
using AuthCallback = bool (*)(std::string* api_key, std::string* user_name, std::string* password,
                              std::string* app_version, AuthInfo** auth);

// Marks a byte range that runs to the end of the file.
constexpr int64_t kToEndOfFile = -1;

// The bytes a download asks for: from `offset` through `last` (inclusive), or to the end of the file.
// "To the end" is its own case, so a range of exactly one byte is expressible.
struct ByteRange {
    int64_t offset = 0;
    int64_t last = kToEndOfFile;
    // The size of the whole file where the caller knows it (-1: not known): a range reply that names
    // another total is refused, and a download to the end must end at this size.
    int64_t file_size = -1;

    static ByteRange Whole() { return ByteRange{0, kToEndOfFile, -1}; }
    static ByteRange ToEnd(int64_t offset) { return ByteRange{offset, kToEndOfFile, -1}; }
    static ByteRange Through(int64_t offset, int64_t last) { return ByteRange{offset, last, -1}; }
    bool ToEndOfFile() const { return last < 0; }
    // No range header at all: the whole file.
    bool IsWhole() const { return offset == 0 && ToEndOfFile(); }
};

namespace core {

class Transport;
struct TransferResult;

// The clock and the waits of a transfer; tests replace them so that nothing waits for real.
struct Timing {
    std::chrono::milliseconds retry_pause{10000};  // before every further attempt
    std::chrono::seconds file_stall_limit{120};    // bytes of a file transfer not moving
    // A file transfer moving less than this many bytes per second over a whole stall limit trickles:
    // it fails and is tried again like one that stalled.
    int64_t file_least_rate = 100;
    std::chrono::seconds request_stall_limit{20};  // the same without a file (with a progress callback)
    std::chrono::seconds connect_timeout{10};
    // A service request (no file) is aborted when it moves less than 1 byte/s for this long, or when it
    // takes longer than the total, so that a silent server cannot hold a worker for ever.
    std::chrono::seconds request_low_speed_time{60};
    std::chrono::seconds request_total_timeout{300};
    // Wall-clock time in whole seconds; empty: the system clock.
    std::function<int64_t()> now_seconds;
    // Waits the pause between attempts; empty: the thread sleeps.
    std::function<void(std::chrono::milliseconds)> pause;
};

// What a transport needs of its client object besides the per-request arguments.
struct TransportSettings {
    std::string ca_file;               // extra trusted CA bundle besides the system's; empty: none
    std::string service_domain;        // redirect targets must be "<label>." + this domain
    std::size_t reply_cap = 8u << 20;  // most bytes of a reply kept in memory
    // The service's endpoint is a plain http address, so its upload addresses may be too; otherwise a
    // file is sent to https addresses only.
    bool plain_http_service = false;
    Timing timing;
};

}  // namespace core

// ---------------------------------------------------------------------------------------------------------
// Request helpers shared by the request methods

// Percent-encodes every byte but ASCII letters, digits, "-", ".", "_" and "~" ("%" and two upper-case hex
// digits), with libcurl's encoder. Every text is encoded, one that looks encoded already too. Throws
// ServiceError only when no memory is left.
std::string URLEncode(const std::string& text);

// Turns a raw reply text into a result; only when the code is 0 is *doc set to the parsed document, which
// the caller then owns and frees with xmlFreeDoc. `doc` may be null.
ResultInfo ParseResponse(const std::string& reply, xmlDocPtr* doc);

// The text as a log, a message or a stored request text may show it: what may never reach one masked
// (the values of secret keys, attributes and elements, and the token part of the service's file
// addresses); the same masking as the transport's (core::MaskSecrets).
std::string MaskReplySecrets(const std::string& text);

// "1.2"
std::string GetAPIVersion();

// Reads the parsed reply into the caller's record; called only for a result with code 0.
using ReplyReader = std::function<void(xmlDocPtr doc)>;

// ---------------------------------------------------------------------------------------------------------
// The client object

class ServiceAPI {
public:
    // Copies the values; throws ServiceError "Initializing the libparcelvia API object from a child
    // thread is not allowed" on a thread other than the one that made the first client object, and
    // "CRITICAL: libcurl failed to initialize!" when the HTTP library cannot be set up. TLS peers and
    // host names are always verified.
    ServiceAPI(const std::string& useragent, ProxyInfo proxy, const std::string& url);
    // A copy for a worker thread: no thread check, no set-up.
    ServiceAPI(const ServiceAPI& other);
    ServiceAPI& operator=(const ServiceAPI&) = delete;
    // The HTTP library's global state is set up once per process and never torn down here, so copies
    // still running on workers stay usable.
    ~ServiceAPI();

    void SetProxy(ProxyInfo proxy) { m_proxy = std::move(proxy); }
    const ProxyInfo& GetProxy() const { return m_proxy; }
    void SetAuthCallback(AuthCallback callback) { m_authcallback = callback; }
    AuthCallback GetAuthCallback() const { return m_authcallback; }
    bool IsCopy() const { return m_copy; }
    const std::string& GetURL() const { return m_url; }
    const std::string& GetUserAgent() const { return m_useragent; }

    // An extra CA bundle trusted besides the system's (the local service's CA in tests); empty: none.
    void SetCAFile(const std::string& path) { m_transport.ca_file = path; }
    const std::string& GetCAFile() const { return m_transport.ca_file; }
    // The service's domain that redirect targets must lie in; the build setting by default.
    void SetServiceDomain(const std::string& domain) { m_transport.service_domain = domain; }
    const std::string& GetServiceDomain() const { return m_transport.service_domain; }
    // Pauses, stall limits and the clock of every later transfer.
    void SetTiming(const core::Timing& timing) { m_transport.timing = timing; }
    const core::Timing& GetTiming() const { return m_transport.timing; }
    const core::TransportSettings& GetTransportSettings() const { return m_transport; }
    // A transport for one request, carrying this object's settings.
    core::Transport MakeTransport() const;

    // --- Request frame (the request methods run through it) ---
    URLResponse MakeURLRequest(const std::string& url);
    // Sends the request text (beginning "?method=") to the endpoint, parses the reply, stores the masked
    // request text and log, fills an empty id with `call_id` and runs `reader` on a reply with code 0.
    // An endpoint that is not https is refused before anything is sent: the requests carry the
    // password digest and the session key.
    ResultInfo RunRequest(const std::string& request, const std::string& call_id, const ReplyReader& reader);
    std::string RenewSessionKey();
    static std::string GetVersionInfo();
    // Resolve "/"-separated paths to ids by listing the parent folders; "" and "/" give "0".
    ResultInfo GetFolderIDFromPath(const std::string& session_key, const std::string& path,
                                   std::string* folder_id);
    ResultInfo GetFileIDFromPath(const std::string& session_key, const std::string& path,
                                 std::string* file_id);
    static std::vector<std::string> SplitPath(const std::string& path);

    // --- auth.* ---
    ResultInfo AuthLogin(const std::string& api_key, const std::string& user_name,
                         const std::string& password, const std::string& app_version, AuthInfo* auth);
    ResultInfo AuthForeignLogin(const std::string& api_key, const std::string& app_version,
                                const std::string& info, AuthInfo* auth);
    ResultInfo TokenLogin(const std::string& api_key, const std::string& app_version,
                          const std::string& login_request, const std::string& password, AuthInfo* auth);
    ResultInfo AuthLogout(const std::string& session_key);
    ResultInfo AuthCheckSession(const std::string& session_key, SessionInfo* session);
    ResultInfo AuthRegister(const std::string& api_key, const std::string& app_version,
                            const std::string& user_name, const std::string& full_name,
                            const std::string& email, const std::string& password);
    ResultInfo AuthGetProviders(const std::string& api_key, const std::string& app_version,
                                ProvidersInfo* providers);

    // --- upload ---
    ResultInfo UploadGetInfo(const std::string& session_key, int speed_limit, UploadInfo* info);
    ResultInfo AnonymousUploadGetInfo(const std::string& api_key, int speed_limit, UploadInfo* info);
    // `length` 0 = everything from `offset` to the end. `file` may be null (the local path is opened).
    // Every start at a non-zero offset first asks the service's count at the address; with
    // `ask_count_first` a start at offset 0 does too (an address used before, whose count the
    // caller does not know: the service may hold some bytes, or the whole file).
    // `service_count`, when given, receives the most bytes the service said it holds during the
    // call (its answer to a count question, its confirmation of a piece); -1 when it said none.
    ResultInfo UploadFile(const std::string& session_key, const std::string& file_name,
                          const std::string& folder_path, const std::string& description,
                          const std::string& password, const std::string& folder_id,
                          const std::string& recipient_email, const std::string& recipient_message,
                          bool notify_uploader, bool chunked, const std::string& redirect_url, int64_t offset,
                          int64_t length, int speed_limit, ProgressCallback callback, void* user,
                          UploadInfo* upload_info, FILE* file, bool ask_count_first = false,
                          int64_t* service_count = nullptr);
    ResultInfo AnonymousUploadFile(const std::string& api_key, const std::string& file_name,
                                   const std::string& folder_path, AnonymousUploadResult* result,
                                   const std::string& notify_uploader, const std::string& recipient_email,
                                   const std::string& recipient_message, bool chunked, int speed_limit,
                                   ProgressCallback callback, void* user);

    // --- download ---
    ResultInfo DownloadGetInfo(const std::string& session_key, const std::string& file_id, DownloadInfo* info,
                               const std::string& password);
    // `id_or_url`: an address beginning "http://" or "https://" (in any letter case), or a file id of 6
    // or 8 characters. The address, given or named by the service, is fetched only when
    // RefusedDownloadAddress allows it.
    // `range`: the bytes asked for; ByteRange::Whole() asks for no range.
    ResultInfo DownloadFile(const std::string& session_key, const std::string& local_path,
                            const std::string& id_or_url, bool append, ByteRange range,
                            ProgressCallback callback, void* user, const std::string& password, FILE* file,
                            bool no_file);
    ResultInfo RequestURL(const std::string& request);
    // Why a file may not be fetched from `url`, empty when it may: only from an https address, or from an
    // http one where the service endpoint itself is http.
    std::string RefusedDownloadAddress(const std::string& url) const;

    // --- files.* ---
    ResultInfo FilesGetInfo(const std::string& session_key, const std::string& file_id, FileInfo* info);
    ResultInfo FilesMoveToFolder(const std::string& session_key, const std::string& file_ids,
                                 const std::string& folder_id, FileInfoList* files, ErrorInfoList* errors);
    ResultInfo FilesSetInfo(const std::string& session_key, const std::string& file_id,
                            const std::string& name, const std::string& description,
                            const std::string& password, const std::string& folder_id, int64_t time_limit,
                            int download_limit, int limit_action, const std::string& limit_action_to_folder,
                            bool business_shared, FileInfo* info);
    ResultInfo FilesDelete(const std::string& session_key, const std::string& file_ids, FileInfoList* files,
                           ErrorInfoList* errors);
    ResultInfo FilesSendMail(const std::string& session_key, const std::string& file_id,
                             const std::string& emails, const std::string& message, bool direct_link);
    ResultInfo AnonymousFilesSendMail(const std::string& api_key, const std::string& file_id,
                                      const std::string& sender_email, const std::string& emails,
                                      const std::string& message, const std::string& app_version);

    // --- addressbook.* ---
    ResultInfo AddressBookList(const std::string& session_key, AddressBookInfo* book);
    ResultInfo AddressBookAdd(const std::string& session_key, const std::string& email,
                              const std::string& name, const std::string& description, int type,
                              ContactInfo* contact);
    // `type` -1 leaves the type unchanged; an empty name or description is not sent.
    ResultInfo AddressBookUpdate(const std::string& session_key, const std::string& email,
                                 const std::string& name, const std::string& description, int type,
                                 ContactInfo* contact);
    ResultInfo AddressBookDelete(const std::string& session_key, const std::string& emails);

    // --- folders.* ---
    ResultInfo FoldersGetInfo(const std::string& session_key, const std::string& folder_id, FolderInfo* info);
    ResultInfo FoldersCreate(const std::string& session_key, const std::string& name, bool shared,
                             const std::string& parent_folder_id, const std::string& password,
                             FolderInfo* info);
    ResultInfo FoldersSetInfo(const std::string& session_key, const std::string& folder_id,
                              const std::string& name, bool shared, const std::string& parent_folder_id,
                              bool business_shared, const std::string& password, FolderInfo* info);
    ResultInfo FoldersDelete(const std::string& session_key, const std::string& folder_ids,
                             FolderInfoList* folders, ErrorInfoList* errors);
    ResultInfo FoldersMove(const std::string& session_key, const std::string& folder_id,
                           const std::string& parent_folder_id, FolderInfoList* folders,
                           ErrorInfoList* errors);
    ResultInfo FoldersGetContents(const std::string& session_key, const std::string& folder_id,
                                  FolderContents* contents);
    ResultInfo FoldersGetShared(const std::string& session_key, const std::string& folder_id,
                                SharedFolderInfo* shared);
    ResultInfo FoldersSendMail(const std::string& session_key, const std::string& folder_id,
                               const std::string& emails, const std::string& message);

private:
    // RunRequest with the transport's attempts given; `lost` (may be null) tells whether the exchange
    // itself failed, so that no reply was read.
    ResultInfo RunRequestWith(const std::string& request, const std::string& call_id,
                              const ReplyReader& reader, int attempts, bool* lost);

    std::string m_url;
    std::string m_useragent;
    ProxyInfo m_proxy;
    AuthCallback m_authcallback = nullptr;
    bool m_copy = false;
    core::TransportSettings m_transport;
};

}  // namespace libpvapi
