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

}  // namespace libpvapi
