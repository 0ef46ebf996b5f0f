// The folders, file details and contacts of the stand-in service's accounts, and the link
// e-mails it was asked to send. Like ServiceModel it has no lock of its own: it lives
// inside the model and is used under the service's one mutex.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pvlocal {

class SavedData;

// The root folder of every account.
inline constexpr const char* kRootFolderId = "0";

struct StoredFolder {
    std::string id;
    std::string owner;  // lower-case e-mail of the account
    std::string name;
    std::string parent_id = kRootFolderId;
    std::string password;
    bool shared = false;
    bool business_shared = false;
};

// What the service keeps about a file besides its bytes and names (TransferModel
// holds those): its figures, limits and sharing.
struct FileDetails {
    int64_t upload_time = 0;
    int64_t last_download_time = 0;
    // The moment the time limit runs out (0: none); replies give the seconds left.
    int64_t time_limit_end = 0;
    int32_t downloads = 0;
    int32_t download_limit = 0;
    int32_t limit_action = 0;
    std::string limit_action_to_folder;
    bool business_shared = false;
};

struct StoredContact {
    std::string email;
    std::string name;
    std::string description;
    int32_t type = 0;
};

// One "send the link" request the service accepted.
struct SentMail {
    std::string owner;
    std::string kind;  // "file" or "folder"
    std::string id;
    std::string emails;
    std::string message;
    bool direct_link = false;
};

class ContentStore {
public:
    // Folders. The root "0" of every account exists without being stored.
    StoredFolder& AddFolder(const std::string& owner, const std::string& name, const std::string& parent_id);
    StoredFolder* FindFolder(const std::string& id);
    // Whether the account owns the folder (the root always).
    bool OwnsFolder(const std::string& owner, const std::string& id);
    std::vector<StoredFolder*> FoldersIn(const std::string& owner, const std::string& parent_id);
    // Whether `id` is `ancestor` or lies below it.
    bool IsInside(const std::string& id, const std::string& ancestor);
    bool RemoveFolder(const std::string& id);
    // Whether the folder is shared or lies below a shared folder.
    bool IsSharedTree(const std::string& id);
    // Every folder below `id` (not `id` itself).
    std::vector<StoredFolder*> FoldersBelow(const std::string& owner, const std::string& id);

    // The message every folder listing carries from now on (empty: none).
    void SetListingMessage(std::string text) { m_listing_message = std::move(text); }
    const std::string& ListingMessage() const { return m_listing_message; }

    // The details of a file by its id, made (with `upload_time` = now) on first use.
    FileDetails& Details(const std::string& file_id, int64_t now);
    void ForgetDetails(const std::string& file_id) { m_details.erase(file_id); }

    // The address book of an account, in the order the contacts were added.
    std::vector<StoredContact>& Contacts(const std::string& owner) { return m_contacts[owner]; }
    StoredContact* FindContact(const std::string& owner, const std::string& email);

    void RecordMail(SentMail mail) { m_mails.push_back(std::move(mail)); }
    const std::vector<SentMail>& Mails() const { return m_mails; }

private:
    friend class SavedData;

    int64_t m_next_folder = 100000;  // six digits, as the service's ids
    std::map<std::string, StoredFolder> m_folders;
    std::map<std::string, FileDetails> m_details;
    std::map<std::string, std::vector<StoredContact>> m_contacts;
    std::vector<SentMail> m_mails;
    std::string m_listing_message;
};

// Lower-case form of an e-mail address, the key of an account's content.
std::string OwnerKey(const std::string& email);

}  // namespace pvlocal
