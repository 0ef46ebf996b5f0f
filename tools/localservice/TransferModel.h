// The transfer side of the stand-in service: upload sessions (the bytes received so
// far, piece by piece), the files that uploads produced or tests stored, and the
// download links handed out for them. Like ServiceModel it has no lock of its own;
// it lives inside ServiceModel and is used under the service's mutex.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FileBody.h"

namespace pvlocal {

class SavedData;

// One upload address handed out by upload.getInfo.
struct UploadSession {
    std::string id;     // the key in the address ("u=") and the upload identifier
    std::string email;  // the account the file goes to
    int64_t max_file_size = 0;
    std::unique_ptr<BodyWriter> data;  // the bytes held, from byte 0 on without holes (null: none yet)
    int64_t announced_size = -1;       // the file size the client announced, -1 before it did
    bool expired = false;              // the address answers 416
    std::string file_id;               // set once the upload is complete
    bool reached_complete = false;     // every byte arrived (the final reply may still be held back)
    int streams = 0;                   // bodies being written straight into `data` (not counted yet)

    uint64_t HeldSize() const { return data ? data->size() : 0; }
};

// A file of an account, with its bytes.
struct StoredFile {
    std::string id;  // 8 letters and digits
    std::string owner;
    std::string name;
    std::string description;
    std::string password;  // empty: no download password
    std::string folder_id = "0";
    FileBytes bytes;
};

// An address handed out by download.getInfo; once expired it sends the client to
// the web site.
struct DownloadLink {
    std::string token;
    std::string file_id;
    bool expired = false;
};

// How the service answers upload pieces; tests change it to play a difficult peer.
struct UploadBehaviour {
    // Second line of every piece reply and resume answer (the largest piece the
    // service wants next); 0 sends none.
    int64_t gap_size = 0;
    // Keep at most this many bytes of each piece (0: all), so the count comes back short.
    int64_t accept_limit = 0;
    // Keep nothing of any piece and confirm the old count: an upload that cannot advance.
    bool stuck = false;
    // Answer pieces with a text that holds no number.
    bool reply_without_number = false;
    // Answer the piece that completes a chunked upload with the count, and the final
    // reply only to a later request (the service then waits for the last request).
    bool count_for_completing_piece = false;
    // Send the final reply as the bare "file_id=ID" without a line feed or other lines.
    bool bare_final_reply = false;
};

class TransferModel {
public:
    // 0 means no limit.
    static constexpr int64_t kDefaultMaxFileSize = 2LL * 1024 * 1024 * 1024;

    UploadSession& CreateUpload(const std::string& email);
    UploadSession* FindUpload(const std::string& id);
    // False when there is no such upload.
    bool ExpireUpload(const std::string& id);
    void ExpireAllUploads();

    StoredFile& AddFile(const std::string& owner, const std::string& name, const std::string& bytes);
    StoredFile& AddFile(const std::string& owner, const std::string& name, FileBytes body);
    // A copy of the local file at `path` (read in slices, so its size costs no
    // memory); throws when it cannot be read or stored.
    StoredFile& AddFileCopy(const std::string& owner, const std::string& name, const std::string& path);
    // Where stored files and uploads keep their bytes; empty: a temporary folder.
    void SetDataFolder(const std::string& path) { m_data.Use(path); }
    // The data folder (made on first use), and whether it outlives the service.
    const std::string& DataFolderPath() { return m_data.Path(); }
    bool KeepsData() const { return m_data.Kept(); }
    // The writer of an upload's bytes, made on first use.
    BodyWriter& UploadBody(UploadSession& session);
    // A new file of the data folder for a request body read before its call;
    // throws when it cannot be made.
    std::unique_ptr<BodyWriter> NewBodyFile() { return std::make_unique<BodyWriter>(m_data.Path()); }
    StoredFile* FindFile(const std::string& id);
    size_t FileCount() const { return m_files.size(); }
    // The files of an account (e-mail without regard to case) in one folder, by id;
    // and removal (the folder and file requests).
    std::vector<StoredFile*> FilesIn(const std::string& owner, const std::string& folder_id);
    // The bytes of all the files of an account (e-mail without regard to case).
    uint64_t BytesOf(const std::string& owner) const;
    bool RemoveFile(const std::string& id);

    std::string CreateDownloadLink(const std::string& file_id);
    DownloadLink* FindLink(const std::string& token);
    // Every link handed out so far now redirects to the web site.
    void ExpireDownloadLinks();

    int64_t MaxFileSize() const { return m_max_file_size; }
    void SetMaxFileSize(int64_t size) { m_max_file_size = size; }
    UploadBehaviour& Behaviour() { return m_behaviour; }

    // A new id of `length` letters and digits.
    static std::string NewId(size_t length);

private:
    friend class SavedData;

    DataFolder m_data;  // first: the bodies below go before their folder
    int64_t m_max_file_size = kDefaultMaxFileSize;
    UploadBehaviour m_behaviour;
    std::map<std::string, UploadSession> m_uploads;
    std::map<std::string, StoredFile> m_files;
    std::map<std::string, DownloadLink> m_links;
};

}  // namespace pvlocal
