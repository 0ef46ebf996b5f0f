// The line-based replies of the upload protocol: the numbers the service names and the final reply test.
#include "FuzzSupport.h"
#include "MaskingProperty.h"
#include "libpvapicore.h"
#include "pvtransport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply = pvfuzz::Bytes(data, size);
    using namespace libpvapi::core;
    (void)NumberAfterHeaders(reply);
    (void)SecondLineNumber(reply);
    (void)NumberAfterMarker(reply, "\r\n\r\n");
    const std::size_t marker = reply.find("\r\n\r\n");
    const std::string body = marker == std::string::npos ? reply : reply.substr(marker + 4);
    (void)IsFinalUploadReply(body);
    std::string value;
    for (const char* name : {"Location", "Content-Range", "Content-Length"}) {
        (void)FindHeader(reply, name, &value);
    }
    (void)MaskSecrets(reply);
    pvfuzz::RequirePlantedSecretMasked(reply, MaskSecrets);
    return 0;
}
