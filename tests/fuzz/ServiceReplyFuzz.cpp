// The service's XML replies: the reply reader, every record reader over every element, and the masking
// of what reaches a log.
#include <libxml/tree.h>

#include "FuzzSupport.h"
#include "MaskingProperty.h"
#include "libparcelviaapi.h"
#include "pvrequest.h"
#include "pvxml.h"

namespace {

// The same lookup goes to all the record readers whatever the element is called, so a reader also
// meets elements meant for another record.
void ReadEveryRecord(xmlNodePtr element) {
    const auto values = libpvapi::NodeToMap(element);
    const libpvapi::ValueLookup value = libpvapi::LookupIn(values);
    libpvapi::SessionInfo().Read(value);
    libpvapi::AuthInfo().Read(value);
    libpvapi::UploadInfo().Read(value);
    libpvapi::DownloadInfo().Read(value);
    libpvapi::FileInfo().Read(value);
    libpvapi::FolderInfo().Read(value);
    libpvapi::ContactInfo().Read(value);
    libpvapi::ProviderInfo().Read(value);
    libpvapi::ErrorInfo().Read(value);
    (void)libpvapi::GetNodeText(element);
}

// The loop steps through siblings and the recursion goes one level down. The root is read at depth
// 0 and its children at depth 1; a call with depth 64 reads nothing, which keeps deeply nested
// input from using up the stack.
void Walk(xmlNodePtr node, int depth) {
    for (xmlNodePtr child = libpvapi::FirstElement(node); child != nullptr && depth < 64;
         child = libpvapi::FirstElement(child->next)) {
        ReadEveryRecord(child);
        Walk(child->children, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply = pvfuzz::Bytes(data, size);
    xmlDocPtr raw = nullptr;
    const libpvapi::ResultInfo result = libpvapi::ParseResponse(reply, &raw);
    const libpvapi::XmlDocHolder doc(raw);
    // The walk depends on whether a document came back, not on the result, so one that arrives
    // with an error is walked too.
    if (doc != nullptr) {
        Walk(xmlDocGetRootElement(doc.get()), 0);
        (void)libpvapi::RootChildAttributes(doc.get(), "file");
    }
    (void)result;
    (void)libpvapi::MaskReplySecrets(reply);
    pvfuzz::RequirePlantedSecretMasked(reply, libpvapi::MaskReplySecrets);
    return 0;
}
