#include "PVLocalNames.h"

#include <wx/filefn.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kMostNameBytes = 255;
// An extension longer than this is part of the name, not something to keep.
constexpr size_t kMostExtensionBytes = 32;

bool IsControl(wxUniChar c) {
    const auto value = c.GetValue();
    // The bidirectional embeddings, overrides and isolates reorder what
    // follows them: "evil\u202egpj.exe" would show as "evilexe.gpj".
    const bool bidirectional = (value >= 0x202a && value <= 0x202e) || (value >= 0x2066 && value <= 0x2069);
    return value < 0x20 || value == 0x7f || (value >= 0x80 && value < 0xa0) || bidirectional;
}

bool IsEncodable(wxUniChar c) {
    const auto value = c.GetValue();
    return value <= 0x10ffff && !(value >= 0xd800 && value <= 0xdfff);
}

std::string Utf8Of(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

// The longest prefix of at most `most` bytes that ends on a character boundary.
std::string CutUtf8(const std::string& text, size_t most) {
    if (text.size() <= most) {
        return text;
    }
    size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut);
}

// Collapses "." and ".." of an absolute path without touching the disk.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string part = path.substr(begin, end - begin);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        begin = end + 1;
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts, size_t count) {
    std::string path;
    for (size_t i = 0; i < count; ++i) {
        path += "/" + parts[i];
    }
    return path.empty() ? std::string("/") : path;
}

// The path with every existing leading part resolved through realpath.
std::string Resolve(const std::string& path) {
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        absolute = Utf8Of(wxGetCwd()) + "/" + absolute;
    }
    const std::vector<std::string> parts = Components(absolute);
    for (size_t count = parts.size() + 1; count-- > 0;) {
        char resolved[PATH_MAX];
        if (realpath(Join(parts, count).c_str(), resolved) == nullptr) {
            continue;
        }
        std::string result = resolved;
        for (size_t i = count; i < parts.size(); ++i) {
            result += (result == "/" ? "" : "/") + parts[i];
        }
        return result;
    }
    return Join(parts, parts.size());
}

}  // namespace

wxString SafeLocalName(const wxString& name) {
    // Most names are plain ASCII and kept as they are: printable, no "/", no
    // leading dot, not too long.
    const size_t length = name.length();
    if (length > 0 && length <= kMostNameBytes && name[0] != '.') {
        const wxStringCharType* const chars = name.wx_str();
        size_t i = 0;
        while (i < length && chars[i] >= 0x20 && chars[i] < 0x7f && chars[i] != '/') {
            ++i;
        }
        if (i == length) {
            return name;
        }
    }
    wxString clean;
    for (const wxUniChar c : name) {
        clean += (c == '/' || IsControl(c) || !IsEncodable(c)) ? wxUniChar('_') : c;
    }
    if (clean.empty() || clean == "." || clean == "..") {
        return "_";
    }
    // "../x" would otherwise become the hidden ".._x": a leading dot stays
    // only where the name's own last component begins with one.
    const int slash = name.Find('/', true);
    const wxString plain = slash == wxNOT_FOUND ? name : name.Mid(static_cast<size_t>(slash) + 1);
    if (!plain.StartsWith(".")) {
        for (size_t i = 0; i < clean.length() && clean[i] == '.'; ++i) {
            clean[i] = '_';
        }
    }
    const std::string bytes = Utf8Of(clean);
    if (bytes.size() <= kMostNameBytes) {
        return clean;
    }
    std::string extension;
    const size_t dot = bytes.rfind('.');
    if (dot != std::string::npos && dot > 0 && bytes.size() - dot <= kMostExtensionBytes) {
        extension = bytes.substr(dot);
    }
    const std::string base =
        CutUtf8(bytes.substr(0, bytes.size() - extension.size()), kMostNameBytes - extension.size());
    return wxString::FromUTF8(base + extension);
}

wxString SafeTopLevelName(const wxString& name) {
    wxString safe = SafeLocalName(name);
    if (safe[0] == '.') {
        safe[0] = '_';
    }
    return safe;
}

wxString NumberedName(const wxString& name, int n) {
    const std::string bytes = Utf8Of(name);
    const size_t dot = bytes.rfind('.');
    std::string extension = dot != std::string::npos ? bytes.substr(dot) : std::string();
    const std::string number = "(" + std::to_string(n) + ")";
    if (bytes.size() + number.size() > kMostNameBytes && extension.size() > kMostExtensionBytes) {
        // Too long to keep whole: it is cut with the rest of the name.
        extension.clear();
    }
    const std::string base = CutUtf8(bytes.substr(0, bytes.size() - extension.size()),
                                     kMostNameBytes - extension.size() - number.size());
    return wxString::FromUTF8(base + number + extension);
}

bool IsInsideFolder(const wxString& folder, const wxString& path) {
    const std::string folderBytes = Utf8Of(folder);
    char resolved[PATH_MAX];
    if (folderBytes.empty() || realpath(folderBytes.c_str(), resolved) == nullptr) {
        return false;
    }
    const std::string root = resolved;
    const std::string target = Resolve(Utf8Of(path));
    if (target == root) {
        return true;
    }
    const std::string prefix = root == "/" ? root : root + "/";
    return target.compare(0, prefix.size(), prefix) == 0;
}

bool IsPlainId(const wxString& id) {
    if (id.empty()) {
        return false;
    }
    for (const wxUniChar c : id) {
        const auto value = c.GetValue();
        const bool letter = (value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z');
        const bool digit = value >= '0' && value <= '9';
        if (!letter && !digit) {
            return false;
        }
    }
    return true;
}

wxString FreeNameFor(const wxString& path, int first, int* number, int* error) {
    const int slash = path.Find('/', true);
    const wxString folder = slash == wxNOT_FOUND ? wxString() : path.Left(static_cast<size_t>(slash) + 1);
    const wxString fileName = path.Mid(static_cast<size_t>(slash + 1));
    const int from = std::max(first, 1);
    for (int n = from; n - from < kMostFreeNameTries; ++n) {
        const wxString candidate = folder + NumberedName(fileName, n);
        // A link is a taken name even when it leads nowhere: a rename that
        // must not replace anything is refused there too.
        struct stat info {};
        if (lstat(Utf8Of(candidate).c_str(), &info) == 0) {
            continue;
        }
        if (errno != ENOENT) {
            // The next candidates would fail alike (a path too long, a
            // folder that cannot be searched): no free name can be told.
            if (error != nullptr) {
                *error = errno;
            }
            return wxString();
        }
        if (number != nullptr) {
            *number = n;
        }
        return candidate;
    }
    if (error != nullptr) {
        *error = EEXIST;
    }
    return wxString();
}
