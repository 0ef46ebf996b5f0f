// The settings store against the toolkit: the saved queue's group ("[QueuedFiles]") of any text is read
// by the store's own reader, which keeps the group apart from the toolkit's object, and by the toolkit's
// file reader. Promise: the store reads the same entries (names and values) as the toolkit, and nothing
// asserts on the store's side (the toolkit asserts on an entry without a name, which it reads all the
// same). The store gives them in the file's order, the toolkit by name: they are compared sorted.
//
// Input: the lines of the group. They end where the toolkit would begin another group.
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "PVConfigStore.h"

namespace {

using Entries = std::vector<std::pair<wxString, wxString>>;

void Broken(const wxString&, int, const wxString&, const wxString& condition, const wxString&) {
    std::fprintf(stderr, "broken promise: the store asserts: %s\n",
                 static_cast<const char*>(condition.utf8_str()));
    std::abort();
}

// The text up to the first line the toolkit reads as the start of a group (white space, then "[").
std::string OneGroup(const std::string& bytes) {
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        end = end == std::string::npos ? bytes.size() : end;
        const wxString line = wxString::FromUTF8(bytes.data() + start, end - start);
        auto first = line.begin();
        while (first != line.end() && wxIsspace(*first)) {
            ++first;
        }
        if (first != line.end() && *first == '[') {
            return bytes.substr(0, start);
        }
        start = end + 1;
    }
    return bytes;
}

Entries ToolkitEntries(const std::string& file) {
    wxAssertHandler_t store = wxSetAssertHandler(nullptr);
    Entries entries;
    {
        wxMemoryInputStream in(file.data(), file.size());
        wxFileConfig config(in, wxConvUTF8);
        config.SetExpandEnvVars(false);
        if (config.HasGroup("/QueuedFiles")) {
            config.SetPath("/QueuedFiles");
            wxString key;
            long cookie = 0;
            for (bool more = config.GetFirstEntry(key, cookie); more;
                 more = config.GetNextEntry(key, cookie)) {
                entries.emplace_back(key, config.Read(key, wxString()));
            }
        }
    }
    wxSetAssertHandler(store);
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The toolkit's reader reports the lines it skips through the log; here that is only noise.
    wxLog::EnableLogging(false);
    wxSetAssertHandler(Broken);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = "UserName=a@b\n[QueuedFiles]\n" + OneGroup(pvfuzz::Bytes(data, size));
    Entries store = ReadSavedQueueGroup(file);
    Entries toolkit = ToolkitEntries(file);
    pvfuzz::Require(store.size() == toolkit.size(), "the store reads as many entries as the toolkit");
    // The toolkit reads a value by its entry's name: a name with the path separator is a path to it, and
    // of two entries with one name (the immutable mark makes them) it finds either. Their values are
    // left out of the comparison.
    std::set<wxString> twice;
    std::set<wxString> seen;
    for (const auto& entry : toolkit) {
        if (!seen.insert(entry.first.Lower()).second) {
            twice.insert(entry.first.Lower());
        }
    }
    for (Entries* entries : {&store, &toolkit}) {
        for (auto& [name, value] : *entries) {
            if (name.Contains("/") || twice.count(name.Lower()) != 0) {
                value.clear();
            }
        }
        std::sort(entries->begin(), entries->end());
    }
    for (std::size_t i = 0; i < store.size(); ++i) {
        pvfuzz::Require(store[i].first == toolkit[i].first,
                        "the store reads each entry's name as the toolkit");
        pvfuzz::Require(store[i].second == toolkit[i].second, "the store reads each value as the toolkit");
    }
    return 0;
}
