// addressbook.*: the address book of each account.
#include <algorithm>

#include "ContentReplies.h"

namespace pvlocal {

namespace {

using namespace content;

void List(MethodCall& call) {
    const std::string owner = CallOwner(call);
    if (owner.empty()) {
        return;
    }
    XmlElement& root = call.Reply().Root();
    for (const StoredContact& contact : call.Model().Content().Contacts(owner)) {
        WriteContact(root.AddChild("contact"), contact);
    }
}

void Add(MethodCall& call) {
    const std::string owner = CallOwner(call);
    // The order matters: without a valid session the failure is already set, and the parameter
    // check is not run to set another.
    if (owner.empty() || !call.RequireParam("email")) {
        return;
    }
    const std::string email = call.Param("email");
    if (!IsEmailAddress(email)) {
        call.Fail(errors::kNoValidEmail, "Invalid e-mail address");
        return;
    }
    ContentStore& store = call.Model().Content();
    // Checked before the insert, which does not look for duplicates itself.
    if (store.FindContact(owner, email) != nullptr) {
        call.Fail(errors::kContactExists, "Contact already exists");
        return;
    }
    StoredContact contact;
    contact.email = email;
    contact.name = call.Param("name");
    contact.description = call.Param("description");
    // -1 means "no type" to the client; the service keeps 0 then.
    contact.type = std::max<int32_t>(0, static_cast<int32_t>(ParamNumber(call, "type")));
    // The list takes a copy, so the reply can still be written from the local record.
    store.Contacts(owner).push_back(contact);
    WriteContact(call.Reply().Root().AddChild("contact"), contact);
}

void Update(MethodCall& call) {
    const std::string owner = CallOwner(call);
    if (owner.empty() || !call.RequireParam("email")) {
        return;
    }
    StoredContact* contact = call.Model().Content().FindContact(owner, call.Param("email"));
    if (contact == nullptr) {
        call.Fail(errors::kNotFound, "Contact not found");
        return;
    }
    // Only parameters that were sent are changed; a call with just "email" and "name" keeps the
    // description and type, and the reply carries the whole contact.
    if (call.HasParam("name")) {
        contact->name = call.Param("name");
    }
    if (call.HasParam("description")) {
        contact->description = call.Param("description");
    }
    if (call.HasParam("type")) {
        contact->type = static_cast<int32_t>(ParamNumber(call, "type"));
    }
    WriteContact(call.Reply().Root().AddChild("contact"), *contact);
}

void Delete(MethodCall& call) {
    const std::string owner = CallOwner(call);
    if (owner.empty() || !call.RequireParam("email")) {
        return;
    }
    // Has to be a reference, as the erasing below must reach the stored list.
    auto& contacts = call.Model().Content().Contacts(owner);
    const std::size_t before = contacts.size();
    for (const std::string& email : SplitList(call.Param("email"))) {
        // remove_if moves the kept contacts to the front and erase cuts off the rest. Both sides
        // go through OwnerKey, so they are compared in the same form.
        contacts.erase(
            std::remove_if(contacts.begin(), contacts.end(),
                           [&](const StoredContact& c) { return OwnerKey(c.email) == OwnerKey(email); }),
            contacts.end());
    }
    // Fails only if nothing was removed: with three contacts and two addresses of which one is
    // known, two remain and the call succeeds. A list of commas alone also ends here.
    if (contacts.size() == before) {
        call.Fail(errors::kNotFound, "Contact not found");
    }
}

}  // namespace

void RegisterContactMethods(MethodRegistry& registry) {
    registry.AddMethod("addressbook.list", List);
    registry.AddMethod("addressbook.add", Add);
    registry.AddMethod("addressbook.update", Update);
    registry.AddMethod("addressbook.delete", Delete);
}

}  // namespace pvlocal
