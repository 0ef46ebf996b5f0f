// addressbook.*: the contacts the service keeps for the account.
#include "libparcelviaapi.h"
#include "pvrequest.h"

namespace libpvapi {

namespace {

// -1 is the "no type" value of a contact.
constexpr int kNoType = -1;

// A null contact gives an empty reader, so the lambda below never holds a null pointer. Otherwise
// it keeps the raw pointer, not a copy, and the contact must outlive the request that runs the
// reader.
ReplyReader ContactReader(ContactInfo* contact) {
    if (contact == nullptr) {
        return nullptr;
    }
    return [contact](xmlDocPtr doc) { ReadAttributes(FindChildElement(ReplyRoot(doc), "contact"), contact); };
}

}  // namespace

// Makes one pass over the root's direct children, so contacts reach the book in the order of the
// reply. A null book, or a reply without a root, changes nothing.
void ReadAddressBook(xmlDocPtr doc, AddressBookInfo* book) {
    const xmlNodePtr root = ReplyRoot(doc);
    if (book == nullptr || root == nullptr) {
        return;
    }
    for (xmlNodePtr child = root->children; child != nullptr; child = child->next) {
        // The sibling list also holds nodes that are no elements, such as whitespace text, and
        // they match neither name and are skipped.
        if (IsElementNamed(child, "contact")) {
            auto contact = std::make_unique<ContactInfo>();
            ReadAttributes(child, contact.get());
            // Ownership moves to the book here, so the contact must be filled before this line and
            // not used after it.
            book->AddContact(std::move(contact));
        } else if (IsElementNamed(child, "msg")) {
            book->SetMessage(NodeToMap(child)["text"]);
        }
    }
}

ResultInfo ServiceAPI::AddressBookList(const std::string& session_key, AddressBookInfo* book) {
    RequestText request("addressbook.list");
    request.Add("session_key", session_key);
    ReplyReader reader;
    // The reader stays empty for a null book, but the request still runs and its result is
    // returned.
    if (book != nullptr) {
        reader = [book](xmlDocPtr doc) { ReadAddressBook(doc, book); };
    }
    return RunRequest(request.Text(), std::string(), reader);
}

ResultInfo ServiceAPI::AddressBookAdd(const std::string& session_key, const std::string& email,
                                      const std::string& name, const std::string& description, int type,
                                      ContactInfo* contact) {
    RequestText request("addressbook.add");
    request.Add("session_key", session_key)
        .Add("email", email)
        .Add("name", name)
        .Add("description", description)
        .Add("type", type);
    return RunRequest(request.Text(), std::string(), ContactReader(contact));
}

// An empty name or description is left out of the request, so this method cannot send an empty
// text as a new value. Adding a contact differs: there every field is sent as given.
ResultInfo ServiceAPI::AddressBookUpdate(const std::string& session_key, const std::string& email,
                                         const std::string& name, const std::string& description, int type,
                                         ContactInfo* contact) {
    RequestText request("addressbook.update");
    request.Add("session_key", session_key)
        .Add("email", email)
        .AddIfNotEmpty("name", name)
        .AddIfNotEmpty("description", description);
    // Only -1 leaves the type out; a type of 0 is sent.
    if (type != kNoType) {
        request.Add("type", type);
    }
    return RunRequest(request.Text(), std::string(), ContactReader(contact));
}

ResultInfo ServiceAPI::AddressBookDelete(const std::string& session_key, const std::string& emails) {
    RequestText request("addressbook.delete");
    request.Add("session_key", session_key).Add("email", emails);
    return RunRequest(request.Text(), std::string(), nullptr);
}

}  // namespace libpvapi
