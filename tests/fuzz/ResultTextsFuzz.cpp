// What the result handling reads from replies and from the texts of transfer results: figures,
// key=value reply lines, a redirection's address and the status a failed transfer names.
#include <optional>

#include "FuzzSupport.h"
#include "PVResultTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString text = pvfuzz::Text(pvfuzz::Bytes(data, size));
    (void)StringToInt64(text);
    (void)ReadReplyLines(text);
    (void)IsBrowsableAddress(RedirectAddress(text));
    const std::optional<int> status = ServerErrorStatus(text);
    pvfuzz::Require(!status || (*status >= 100 && *status <= 999), "a status has three digits");
    return 0;
}
