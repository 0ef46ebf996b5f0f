// Names from the service become local names only through SafeLocalName: its result is one safe name of
// at most 255 bytes, without controls (the bidirectional ones among them), and numbering it keeps it so;
// the name of a download's top-level item is never hidden.
#include "FuzzSupport.h"
#include "PVLocalNames.h"

namespace {

void RequireOneSafeName(const wxString& name, const char* what) {
    const wxScopedCharBuffer utf8 = name.utf8_str();
    pvfuzz::Require(utf8.length() > 0 && utf8.length() <= 255, what);
    pvfuzz::Require(wxString::FromUTF8(utf8.data(), utf8.length()) == name, what);
    pvfuzz::Require(name != wxS(".") && name != wxS(".."), what);
    for (const wxUniChar c : name) {
        const auto value = c.GetValue();
        const bool bidirectional =
            (value >= 0x202a && value <= 0x202e) || (value >= 0x2066 && value <= 0x2069);
        pvfuzz::Require(c != wxS('/') && value >= 0x20 && !bidirectional, what);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString name = pvfuzz::Text(pvfuzz::Bytes(data, size));
    const wxString safe = SafeLocalName(name);
    RequireOneSafeName(safe, "SafeLocalName gives one safe name of at most 255 bytes");
    pvfuzz::Require(SafeLocalName(safe) == safe, "a safe name stays as it is");
    for (const int n : {1, 12, 2147483647}) {
        RequireOneSafeName(NumberedName(safe, n), "a numbered name stays one safe name");
    }
    const wxString top = SafeTopLevelName(name);
    RequireOneSafeName(top, "SafeTopLevelName gives one safe name");
    pvfuzz::Require(top[0] != wxS('.'), "a download's top-level item is never hidden");
    (void)IsPlainId(name);
    return 0;
}
