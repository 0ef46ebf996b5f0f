#include "PVUtf8Text.h"

#include <wx/filename.h>

#include <vector>

#include "PVUtf8Writer.h"

void AppendKeptUtf8(std::string& out, const wxString& text) {
    // Written in room kept by the thread and appended at its size: room made
    // in `out` for the longest form would stay allocated with the text.
    thread_local std::vector<char> room;
    const size_t most = PVUtf8Writer::KeptRoom(text.length());
    if (room.size() < most) {
        room.resize(most);
    }
    PVUtf8Writer writer(room.data());
    writer.Kept(text);
    out.append(room.data(), static_cast<size_t>(writer.At() - room.data()));
}

void PVUtf8Path::Assign(const wxString& path) {
    m_path.clear();
    AppendKeptUtf8(m_path, path);
    // A "/" byte is always the character: no longer sequence holds one.
    if (m_path.find("//") != std::string::npos) {
        m_path.clear();
        AppendKeptUtf8(m_path, wxFileName(path).GetFullPath());
    }
}

namespace {

// Reads the character at `at` (not past `end`) into `c`; the bytes it took,
// 0 for a sequence cut short.
size_t ReadKept(const unsigned char* at, const unsigned char* end, uint32_t& c) {
    const unsigned char lead = *at;
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    size_t continuations = 0;
    if (lead < 0xE0) {
        continuations = 1;
        c = lead & 0x1F;
    } else if (lead < 0xF0) {
        continuations = 2;
        c = lead & 0x0F;
    } else if (lead < 0xF8) {
        continuations = 3;
        c = lead & 0x07;
    } else if (lead < 0xFC) {
        continuations = 4;
        c = lead & 0x03;
    } else if (lead < 0xFE) {
        continuations = 5;
        c = lead & 0x01;
    } else {
        continuations = 6;
        c = 0;
    }
    if (static_cast<size_t>(end - at) <= continuations) {
        return 0;
    }
    for (size_t i = 1; i <= continuations; ++i) {
        c = (c << 6) | (at[i] & 0x3F);
    }
    return continuations + 1;
}

}  // namespace

wxString ReadKeptUtf8(std::string_view kept) {
    // Wide characters never outnumber the bytes; short texts (most) are made
    // on the stack.
    wchar_t small[256];
    std::vector<wchar_t> large;
    wchar_t* out = small;
    if (kept.size() > sizeof small / sizeof small[0]) {
        large.resize(kept.size());
        out = large.data();
    }
    const auto* at = reinterpret_cast<const unsigned char*>(kept.data());
    const auto* const end = at + kept.size();
    size_t count = 0;
    while (at != end) {
        if (*at < 0x80) {
            out[count++] = static_cast<wchar_t>(*at++);
            continue;
        }
        uint32_t c = 0;
        const size_t taken = ReadKept(at, end, c);
        if (taken == 0) {
            break;
        }
        out[count++] = static_cast<wchar_t>(c);
        at += taken;
    }
    return wxString(out, count);
}

bool KeptUtf8Equals(std::string_view kept, const wxString& text) {
    const wxStringCharType* chars = text.wx_str();
    const wxStringCharType* const last = chars + text.length();
    const auto* at = reinterpret_cast<const unsigned char*>(kept.data());
    const auto* const end = at + kept.size();
    while (at != end) {
        if (chars == last) {
            return false;
        }
        uint32_t c = *at;
        size_t taken = 1;
        if (c >= 0x80) {
            taken = ReadKept(at, end, c);
            if (taken == 0) {
                return false;
            }
        }
        if (static_cast<uint32_t>(*chars++) != c) {
            return false;
        }
        at += taken;
    }
    return chars == last;
}
