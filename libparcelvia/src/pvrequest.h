// Helpers the request methods share: building a query text, masking the secrets of a stored text, and
// reading reply elements into records.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

#include "libparcelviaapi.h"
#include "pvxml.h"

namespace libpvapi {

// The session-less requests carry this API version.
inline constexpr const char* kAPIVersion = "1.2";

// A request text "?method=NAME" to which keys are appended as "&name=" + URLEncode(value).
class RequestText {
public:
    explicit RequestText(const std::string& method) : m_text("?method=" + method) {}

    RequestText& Add(const char* name, const std::string& value);
    RequestText& Add(const char* name, int64_t value) { return Add(name, std::to_string(value)); }
    RequestText& AddFlag(const char* name, bool value) { return Add(name, value ? "1" : "0"); }
    RequestText& AddIfNotEmpty(const char* name, const std::string& value) {
        return value.empty() ? *this : Add(name, value);
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// The reply's root element (null for a document without one).
inline xmlNodePtr ReplyRoot(xmlDocPtr doc) {
    return doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
}

// Fills a record from the attributes of one element (a null element gives the empty reading).
template <typename Record>
void ReadAttributes(xmlNodePtr element, Record* record) {
    const auto values = NodeToMap(element);
    record->Read(LookupIn(values));
}

// Appends a new record per child of the root with that name, in document order. A null list is skipped.
template <typename Record>
void AppendChildren(xmlNodePtr root, const char* name, std::vector<std::unique_ptr<Record>>* list) {
    if (list == nullptr || root == nullptr) {
        return;
    }
    for (xmlNodePtr child = root->children; child != nullptr; child = child->next) {
        if (IsElementNamed(child, name)) {
            auto record = std::make_unique<Record>();
            ReadAttributes(child, record.get());
            list->push_back(std::move(record));
        }
    }
}

// The pieces of a comma-separated id list: every piece, an empty one between two commas included, but
// none after a final comma and none for an empty text.
std::vector<std::string> SplitIdList(const std::string& text);

// Fills a folder listing from the root's "file", "folder" and "msg" children.
void ReadFolderContents(xmlNodePtr root, FolderContents* contents);

// The readers of the replies that hold lists or child texts; the request methods read with them, and so
// does a fuzz target. Each takes a parsed reply (null: nothing is read) and a record (null: likewise).
// The login reply: child texts of the root.
void ReadLoginReply(xmlDocPtr doc, AuthInfo* auth);
// The session check: child texts of the root.
void ReadSessionReply(xmlDocPtr doc, SessionInfo* session);
// The address book: a record per "contact" child, the "msg" child's text as the message.
void ReadAddressBook(xmlDocPtr doc, AddressBookInfo* book);
// A delete: a record per id of the "id" child's comma-separated text, and the "error" children.
template <typename Record>
void ReadDeletedIds(xmlDocPtr doc, std::vector<std::unique_ptr<Record>>* list, ErrorInfoList* errors) {
    const xmlNodePtr root = ReplyRoot(doc);
    if (list != nullptr && root != nullptr) {
        for (const std::string& id : SplitIdList(GetNodeText(FindChildElement(root, "id")))) {
            auto record = std::make_unique<Record>();
            record->id = id;
            list->push_back(std::move(record));
        }
    }
    AppendChildren(root, "error", errors);
}
// The final reply of a session-less upload: the texts of the root's "download_url", "delete_url" and
// "file_id" children.
void ReadAnonymousUploadReply(xmlDocPtr doc, AnonymousUploadResult* result);

}  // namespace libpvapi
