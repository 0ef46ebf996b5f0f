/*
 * Keeps uploads, stored files and download links in three maps under random ids, with the file
 * bytes held in bodies in the data folder. An upload's bytes gather in a writer made on demand;
 * files added directly are written and sealed first, and recorded only then, so a failed write
 * leaves no entry. A link holds just a file id, so finding its file takes a second lookup.
 * Expiring an upload or link sets a flag and keeps the entry, which lookups still return.
 */
#include "TransferModel.h"

#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace pvlocal {

std::string TransferModel::NewId(size_t length) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string raw(length, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(length)) != 1) {
        throw std::runtime_error("no random bytes available");
    }
    std::string id;
    for (const char c : raw) {
        // sizeof counts the closing null, hence the minus one: 36 characters remain, and a byte of
        // 37 gives index 1, "b".
        id += kAlphabet[static_cast<unsigned char>(c) % (sizeof kAlphabet - 1)];
    }
    return id;
}

UploadSession& TransferModel::CreateUpload(const std::string& email) {
    std::string id;
    do {
        id = NewId(16);
    } while (m_uploads.count(id) != 0);
    UploadSession& session = m_uploads[id];
    session.id = id;
    session.email = email;
    // The limit is copied now, so a later SetMaxFileSize affects new uploads only.
    session.max_file_size = m_max_file_size;
    return session;
}

UploadSession* TransferModel::FindUpload(const std::string& id) {
    const auto it = m_uploads.find(id);
    return it == m_uploads.end() ? nullptr : &it->second;
}

bool TransferModel::ExpireUpload(const std::string& id) {
    UploadSession* session = FindUpload(id);
    if (session == nullptr) {
        return false;
    }
    session->expired = true;
    return true;
}

void TransferModel::ExpireAllUploads() {
    for (auto& entry : m_uploads) {
        entry.second.expired = true;
    }
}

StoredFile& TransferModel::AddFile(const std::string& owner, const std::string& name,
                                   const std::string& bytes) {
    BodyWriter writer(m_data.Path(), m_data.Kept());
    if (!writer.WriteAt(0, bytes.data(), bytes.size())) {
        throw std::runtime_error("cannot store a file in " + m_data.Path());
    }
    return AddFile(owner, name, writer.Seal());
}

StoredFile& TransferModel::AddFileCopy(const std::string& owner, const std::string& name,
                                       const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    BodyWriter writer(m_data.Path(), m_data.Kept());
    std::vector<char> slice(1 << 20);
    uint64_t offset = 0;
    // The last read usually comes up short and sets the fail state, yet its bytes still count
    // through gcount. A file of 2.5 MiB is copied as 1, 1 and 0.5 MiB; one of exactly 1 MiB needs
    // a second read that returns nothing.
    while (in) {
        in.read(slice.data(), static_cast<std::streamsize>(slice.size()));
        const auto count = static_cast<size_t>(in.gcount());
        if (count > 0 && !writer.WriteAt(offset, slice.data(), count)) {
            throw std::runtime_error("cannot store a copy of " + path + " in " + m_data.Path());
        }
        offset += count;
    }
    // End of file also stops the loop, so only bad() tells a real read error from a normal finish.
    if (in.bad()) {
        throw std::runtime_error("cannot read " + path);
    }
    return AddFile(owner, name, writer.Seal());
}

BodyWriter& TransferModel::UploadBody(UploadSession& session) {
    // Later calls return the same writer, so successive pieces go into one body.
    if (!session.data) {
        session.data = std::make_unique<BodyWriter>(m_data.Path(), m_data.Kept());
    }
    return *session.data;
}

StoredFile& TransferModel::AddFile(const std::string& owner, const std::string& name, FileBytes body) {
    std::string id;
    do {
        id = NewId(8);
    } while (m_files.count(id) != 0);
    // The fields not set here keep their defaults, so a new file starts in folder "0" without a
    // password.
    StoredFile& file = m_files[id];
    file.id = id;
    file.owner = owner;
    file.name = name;
    file.bytes = std::move(body);
    return file;
}

StoredFile* TransferModel::FindFile(const std::string& id) {
    const auto it = m_files.find(id);
    return it == m_files.end() ? nullptr : &it->second;
}

namespace {

bool SameOwner(const std::string& a, const std::string& b) {
    // The sizes must be compared first: std::equal walks the length of `a` and would run past the
    // end of a shorter `b`.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::vector<StoredFile*> TransferModel::FilesIn(const std::string& owner, const std::string& folder_id) {
    std::vector<StoredFile*> found;
    for (auto& entry : m_files) {
        if (entry.second.folder_id == folder_id && SameOwner(entry.second.owner, owner)) {
            // These point at the map's own entries, so changes through them reach the stored file,
            // and a pointer dangles once its file is removed.
            found.push_back(&entry.second);
        }
    }
    return found;
}

uint64_t TransferModel::BytesOf(const std::string& owner) const {
    uint64_t bytes = 0;
    for (const auto& entry : m_files) {
        // An entry without a body adds nothing. Files of all folders count, unlike in FilesIn.
        if (entry.second.bytes && SameOwner(entry.second.owner, owner)) {
            bytes += entry.second.bytes->size();
        }
    }
    return bytes;
}

bool TransferModel::RemoveFile(const std::string& id) {
    const auto it = m_files.find(id);
    if (it == m_files.end()) {
        return false;
    }
    // A kept body is not removed when dropped; a reply still sending it keeps
    // reading through its open descriptor.
    if (m_data.Kept() && it->second.bytes) {
        const std::string path = it->second.bytes->DiskPath();
        if (!path.empty()) {
            ::unlink(path.c_str());
        }
    }
    // Links to the file are left in place, so a link can be found whose file id no longer leads
    // anywhere; callers must expect null from FindFile.
    m_files.erase(it);
    return true;
}

std::string TransferModel::CreateDownloadLink(const std::string& file_id) {
    std::string token;
    do {
        token = NewId(24);
    } while (m_links.count(token) != 0);
    // The file id is stored unchecked, so the caller makes sure that the file exists.
    m_links[token] = DownloadLink{token, file_id, false};
    return token;
}

DownloadLink* TransferModel::FindLink(const std::string& token) {
    const auto it = m_links.find(token);
    return it == m_links.end() ? nullptr : &it->second;
}

void TransferModel::ExpireDownloadLinks() {
    for (auto& entry : m_links) {
        entry.second.expired = true;
    }
}

}  // namespace pvlocal
