// The desktop's files as Keywright reads and edits them: mimeapps.list (any text, edited twice alike),
// the entries it recognises, and the launcher path it writes into an Exec line.
#include "DesktopEntries.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = pvfuzz::Bytes(data, size);
    using namespace pvplatform;
    (void)IsKeywrightEntry(input);

    const std::string with = MimeAppsWithDefault(input, kSchemeMimeType, kLinkEntryId);
    pvfuzz::Require(MimeAppsWithDefault(with, kSchemeMimeType, kLinkEntryId) == with,
                    "a handler made the default once is in order");
    const std::string without = MimeAppsWithout(with, kLinkEntryId);
    pvfuzz::Require(MimeAppsWithout(without, kLinkEntryId) == without, "a handler removed once is gone");
    (void)MimeAppsWithout(input, kUploadEntryId);

    std::string path;
    std::string rest;
    pvfuzz::SplitAtZero(input, path, rest);
    if (const std::optional<std::string> program = DesktopExecProgram(path)) {
        pvfuzz::Require(program->find('\n') == std::string::npos, "an Exec program part is one line");
        pvfuzz::Require(IsKeywrightEntry(LinkEntryText(*program)), "the link entry carries the marker");
        pvfuzz::Require(IsKeywrightEntry(UploadEntryText(*program)), "the upload entry carries the marker");
    }
    return 0;
}
