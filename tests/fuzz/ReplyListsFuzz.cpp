// The readers that walk a reply's lists and child texts: folder listings (and a shared folder's),
// moved and deleted files and folders with their errors, the address book, login providers, the login
// and session replies, a session-less upload's final reply, and the file id of an upload's final reply.
// Promise: no reply makes a reader throw; a deleted id never holds the comma that separates ids, and a
// final reply's file id is made of letters and digits only.
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>

#include "FuzzSupport.h"
#include "libparcelviaapi.h"
#include "libpvapicore.h"
#include "pvrequest.h"
#include "pvtransport.h"
#include "pvxml.h"

namespace {

using namespace libpvapi;

template <typename Record>
void RequireNoComma(const std::vector<std::unique_ptr<Record>>& list) {
    for (const auto& record : list) {
        pvfuzz::Require(record->id.find(',') == std::string::npos, "a deleted id holds no comma");
    }
}

void ReadEveryList(xmlDocPtr doc) {
    const xmlNodePtr root = ReplyRoot(doc);
    FolderContents contents;
    ReadFolderContents(root, &contents);
    SharedFolderInfo shared;
    ReadAttributes(FindChildElement(root, "current"), &shared.folder);
    ReadFolderContents(root, &shared.contents);

    FileInfoList files;
    FolderInfoList folders;
    ErrorInfoList errors;
    AppendChildren(root, "file", &files);
    AppendChildren(root, "folder", &folders);
    AppendChildren(root, "error", &errors);
    FileInfoList deleted_files;
    FolderInfoList deleted_folders;
    ReadDeletedIds(doc, &deleted_files, &errors);
    ReadDeletedIds(doc, &deleted_folders, &errors);
    RequireNoComma(deleted_files);
    RequireNoComma(deleted_folders);

    AddressBookInfo book;
    ReadAddressBook(doc, &book);
    ProvidersInfo providers;
    AppendChildren(root, "provider", &providers.providers);
    AuthInfo auth;
    ReadLoginReply(doc, &auth);
    SessionInfo session;
    ReadSessionReply(doc, &session);
    AnonymousUploadResult upload;
    ReadAnonymousUploadReply(doc, &upload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply = pvfuzz::Bytes(data, size);
    xmlDocPtr raw = nullptr;
    (void)ParseResponse(reply, &raw);
    const XmlDocHolder doc(raw);
    if (doc != nullptr) {
        ReadEveryList(doc.get());
    }
    // The same text as an upload's final reply body.
    const std::string id = core::FinalReplyFileId(reply);
    pvfuzz::Require(std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) != 0; }),
                    "a final reply's file id is letters and digits");
    (void)core::IsFinalUploadReply(reply);
    return 0;
}
