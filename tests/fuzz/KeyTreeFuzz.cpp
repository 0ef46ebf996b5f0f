// The key store's text: any text is parsed without harm, and a tree written and parsed again is the same.
#include "FuzzSupport.h"
#include "KeyTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = pvfuzz::Bytes(data, size);
    std::string error;
    const std::optional<pvplatform::KeyTree> tree = pvplatform::KeyTree::Parse(text, &error);
    if (!tree) {
        return 0;
    }
    const std::string written = tree->Serialize();
    const std::optional<pvplatform::KeyTree> again = pvplatform::KeyTree::Parse(written, &error);
    pvfuzz::Require(again.has_value(), "a written tree parses");
    pvfuzz::Require(again->Serialize() == written, "a tree written and parsed again is the same");
    for (const std::string& key : tree->SubKeyNames("")) {
        for (const std::string& name : tree->ValueNames(key)) {
            pvfuzz::Require(tree->GetValue(key, name) != nullptr, "every listed value can be read");
        }
    }
    return 0;
}
