/*
 * Turns the texts of service replies into typed records, keeps records in lists, and builds the
 * client object that requests start from. A record's Read asks a lookup for texts by name and
 * stores them as they are or through the parse functions, so a missing value becomes an empty
 * string, 0 or false, not an error. The lists hand out borrowed pointers, and two of them can let
 * go of their records on destruction. The first client object sets up libxml2 and libcurl and
 * fixes the thread on which further ones may be constructed; workers take copies, which skip that
 * step.
 */
#include "libparcelviaapi.h"

#include <curl/curl.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <mutex>
#include <thread>

#include "libpvapicore.h"
#include "pvbuildconfig.h"

namespace libpvapi {

const char* LibraryVersion() {
    return PV_VERSION_TEXT;
}

// Code 3 (no session) gives false: it calls for a new login by the application, not for a renewal
// of the key.
bool IsRenewableSessionCode(int32_t code) {
    return code == LIBPVAPI_SERVICE_SESSION_INVALID || code == LIBPVAPI_SERVICE_SESSION_EXPIRED;
}

// ---------------------------------------------------------------------------------------------------------
// Number rules

namespace {

// Reads the leading decimal number of `text`, saturating at [low, high].
int64_t ParseSaturating(const std::string& text, int64_t low, int64_t high) {
    // The cast to unsigned char matters for reply bytes above 127: as a negative char they would
    // be outside the range that isspace and isdigit accept.
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Accumulate towards the bound of the sign so that INT64_MIN itself is reachable.
    int64_t value = 0;
    bool saturated = false;
    // Once the bound is reached, the remaining digits are passed over and leave the value alone.
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        if (saturated) {
            continue;
        }
        const int digit = text[pos] - '0';
        if (negative) {
            // The test comes before the multiplication, so nothing overflows. With the 32-bit low
            // of -2147483648 and value -214748364, digit 8 gives the limit -214748364 and the
            // value becomes exactly low; digit 9 gives -214748363, which the value is below, so it
            // saturates.
            if (value < (low + digit) / 10) {
                value = low;
                saturated = true;
            } else {
                value = value * 10 - digit;
            }
        } else {
            // The mirror image for positive numbers: with high 2147483647 and value 214748364,
            // digit 7 still fits, while digit 8 lowers the limit to 214748363 and saturates.
            if (value > (high - digit) / 10) {
                value = high;
                saturated = true;
            } else {
                value = value * 10 + digit;
            }
        }
    }
    return value;
}

}  // namespace

int64_t ParseInt64(const std::string& text) {
    return ParseSaturating(text, INT64_MIN, INT64_MAX);
}

int32_t ParseInt32(const std::string& text) {
    // The narrowing cast loses nothing, because the result is already held within the 32-bit
    // bounds.
    return static_cast<int32_t>(ParseSaturating(text, INT32_MIN, INT32_MAX));
}

// Compares the whole text and does not use the number rule, so " 1" and "01" are false although
// ParseInt32 reads both as 1.
bool ParseFlag(const std::string& text) {
    return text == "1";
}

ValueLookup LookupIn(const std::map<std::string, std::string>& values) {
    // Captures the map by reference, so the map must outlive the returned lookup. Searching with
    // find keeps a missing name from being inserted.
    return [&values](const std::string& name) {
        const auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    };
}

// ---------------------------------------------------------------------------------------------------------
// ResultInfo

ResultInfo::ResultInfo() = default;

// Leaves request empty; whoever runs the request fills it in with SetRequest.
ResultInfo::ResultInfo(int32_t http_status_, int32_t code_, std::string message_, std::string log_,
                       std::string id_)
    : http_status(http_status_),
      code(code_),
      message(std::move(message_)),
      log(std::move(log_)),
      id(std::move(id_)) {}

// Decides by code alone: a message stored with code 0 is not shown, and a default-constructed
// result gives "Unknown error".
std::string ResultInfo::GetErrorText() const {
    return code != LIBPVAPI_OK ? message : "No error";
}

// ---------------------------------------------------------------------------------------------------------
// Records

void SessionInfo::Read(const ValueLookup& value) {
    session = value("session");
    bandwidth_left = ParseInt64(value("bandwidth_left"));
    diskspace_left = ParseInt64(value("diskspace_left"));
    diskspace_used = ParseInt64(value("diskspace_used"));
    points = ParseInt32(value("points"));
}

void AuthInfo::Read(const ValueLookup& value) {
    session_key = value("session_key");
    email = value("email");
    membership_type = value("membership_type");
    membership_ends = ParseInt64(value("membership_ends"));
    capable_upload = ParseFlag(value("capable_upload"));
    capable_download = ParseFlag(value("capable_download"));
    capable_folders = ParseFlag(value("capable_folders"));
    capable_files = ParseFlag(value("capable_files"));
    chat_ready = ParseInt32(value("chat_ready"));
    // The nested record reads through the same lookup, so its values must stand beside the login
    // values under their own names.
    session_info.Read(value);
}

void UploadInfo::Read(const ValueLookup& value) {
    url = value("url");
    progress_url = value("progress_url");
    // A missing or non-numeric size reads as 0, which the record defines as no limit.
    max_file_size = ParseInt64(value("max_file_size"));
    upload_identifier = value("upload_identifier");
    extra_info = value("extra_info");
}

void DownloadInfo::Read(const ValueLookup& value) {
    file_id = value("file_id");
    url = value("url");
    name = value("name");
    file_size = ParseInt64(value("file_size"));
}

// Times are read with the 64-bit rule so that dates after 2038 survive.
void FileInfo::Read(const ValueLookup& value) {
    id = value("id");
    name = value("name");
    description = value("description");
    password = value("password");
    folder_id = value("folder_id");
    direct_download_url = value("direct_download_url");
    download_page_url = value("download_page_url");
    upload_time = ParseInt64(value("upload_time"));
    file_size = ParseInt64(value("file_size"));
    downloads = ParseInt32(value("downloads"));
    last_download_time = ParseInt64(value("last_download_time"));
    time_limit = ParseInt64(value("time_limit"));
    download_limit = ParseInt32(value("download_limit"));
    limit_action = ParseInt32(value("limit_action"));
    limit_action_to_folder = value("limit_action_to_folder");
    business_shared = ParseFlag(value("business_shared"));
    not_owned = ParseFlag(value("not_owned"));
}

void FolderInfo::Read(const ValueLookup& value) {
    id = value("id");
    name = value("name");
    public_url = value("public_url");
    rss_url = value("rss_url");
    parent_folder_id = value("parent_folder_id");
    shared = ParseFlag(value("shared"));
    total_folders = ParseInt32(value("total_folders"));
    total_files = ParseInt32(value("total_files"));
    total_size = ParseInt64(value("total_size"));
    business_shared = ParseFlag(value("business_shared"));
    not_owned = ParseFlag(value("not_owned"));
    password = value("password");
}

void ContactInfo::Read(const ValueLookup& value) {
    email = value("email");
    name = value("name");
    description = value("description");
    type = ParseInt32(value("type"));
}

void ProviderInfo::Read(const ValueLookup& value) {
    name = value("name");
    url = value("url");
    icon = value("icon");
}

void ErrorInfo::Read(const ValueLookup& value) {
    id = value("id");
    text = value("text");
    // A missing code reads as 0, the same value as LIBPVAPI_OK, so this field alone cannot show
    // that an entry is an error.
    code = ParseInt32(value("code"));
}

// ---------------------------------------------------------------------------------------------------------
// Lists

namespace {

// The pointer is borrowed: the list still owns the record. It stays valid when the vector grows,
// since only the unique_ptrs move.
template <typename T>
T* At(const std::vector<std::unique_ptr<T>>& items, unsigned index) {
    return index < items.size() ? items[index].get() : nullptr;
}

// Gives up the records without deleting them: someone else took the pointers over.
template <typename T>
void Disown(std::vector<std::unique_ptr<T>>& items) {
    for (auto& item : items) {
        // Dropping the returned pointer is intended. Each item must be released before clear(),
        // which would otherwise delete the records.
        static_cast<void>(item.release());
    }
    items.clear();
}

}  // namespace

// The vectors are destroyed after this body runs, so disowning here is the last chance to keep
// their records alive.
FolderContents::~FolderContents() {
    if (!owns) {
        Disown(files);
        Disown(folders);
    }
}

FileInfo* FolderContents::GetFile(unsigned index) const {
    return At(files, index);
}
FolderInfo* FolderContents::GetFolder(unsigned index) const {
    return At(folders, index);
}
void FolderContents::AddFile(FileInfo* file) {
    // Wraps the raw pointer in a unique_ptr, so it must come from new and must not be added twice.
    // A null is stored and counted too.
    files.emplace_back(file);
}
void FolderContents::AddFolder(FolderInfo* folder) {
    folders.emplace_back(folder);
}

ContactInfo* AddressBookInfo::GetContact(unsigned index) const {
    return At(contacts, index);
}
void AddressBookInfo::AddContact(ContactInfo* contact) {
    contacts.emplace_back(contact);
}

// Same rule as for FolderContents: with owns false, whoever took the pointers must delete the
// records.
ProvidersInfo::~ProvidersInfo() {
    if (!owns) {
        Disown(providers);
    }
}

ProviderInfo* ProvidersInfo::GetProvider(unsigned index) const {
    return At(providers, index);
}
void ProvidersInfo::AddProvider(ProviderInfo* provider) {
    providers.emplace_back(provider);
}

// ---------------------------------------------------------------------------------------------------------
// The client object

namespace {

// The process-wide set-up of the XML and HTTP libraries. It runs once, on the thread that makes the first
// client object; libcurl's global state is kept until the process ends, because copies of the client may
// still be running on workers when the main object goes away.
struct LibrarySetup {
    std::thread::id main_thread;
    // The outcome is stored, not thrown inside call_once, because an exception there would leave
    // the flag unset and make the next caller run the set-up again.
    bool curl_ok = false;
};

const LibrarySetup& SetUpLibraries() {
    static std::once_flag once;
    static LibrarySetup setup;
    // Concurrent callers wait here until the first has finished, so setup can be read afterwards
    // without a lock.
    std::call_once(once, [] {
        setup.main_thread = std::this_thread::get_id();
        xmlInitParser();
        setup.curl_ok = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    });
    return setup;
}

}  // namespace

ServiceAPI::ServiceAPI(const std::string& useragent, ProxyInfo proxy, const std::string& url)
    : m_url(url), m_useragent(useragent), m_proxy(std::move(proxy)) {
    m_transport.service_domain = PV_SERVICE_DOMAIN;
    const LibrarySetup& setup = SetUpLibraries();
    // The very first object passes, since SetUpLibraries has just recorded its own thread. The
    // check applies to every later construction other than copying.
    if (setup.main_thread != std::this_thread::get_id()) {
        throw ServiceError("Initializing the libparcelvia API object from a child thread is not allowed");
    }
    // Returns nothing, so a version mismatch found by libxml2 does not become a ServiceError here.
    xmlCheckVersion(20904);
    if (!setup.curl_ok) {
        throw ServiceError("CRITICAL: libcurl failed to initialize!");
    }
}

// Does not call SetUpLibraries and relies on the source object having done so. The settings are
// copied by value, so later setter calls on either object do not reach the other. A copy of a copy
// is marked as a copy too.
ServiceAPI::ServiceAPI(const ServiceAPI& other)
    : m_url(other.m_url),
      m_useragent(other.m_useragent),
      m_proxy(other.m_proxy),
      m_authcallback(other.m_authcallback),
      m_copy(true),
      m_transport(other.m_transport) {}

ServiceAPI::~ServiceAPI() = default;

namespace {

bool HasScheme(const std::string& url, const std::string& scheme) {
    // The length test must come first, because std::equal reads as many characters from url as
    // scheme has.
    return url.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(), [](char wanted, char given) {
               return wanted == std::tolower(static_cast<unsigned char>(given));
           });
}

}  // namespace

core::Transport ServiceAPI::MakeTransport() const {
    // Works on a copy, so the flag set below goes only to the new transport and the object's own
    // settings stay unchanged. It is derived from m_url on every call.
    core::TransportSettings settings = m_transport;
    settings.plain_http_service = HasScheme(m_url, "http://");
    return core::Transport(std::move(settings));
}

}  // namespace libpvapi
