#pragma once

// Texts kept in UTF-8 and made wide where they are read. A transfer holds a
// dozen texts (paths, addresses, ids, its status), mostly plain ASCII: wide
// they take four bytes a character and a heap block beyond three characters,
// in UTF-8 one byte a character and no heap block up to fifteen. The UTF-8 is
// the kept form of PVUtf8Writer, so every text reads back exactly as it was
// given.

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "PVUtf8Writer.h"

// Appends the kept form of `text` to `out`.
void AppendKeptUtf8(std::string& out, const wxString& text);
// The wide text of kept UTF-8. Reads only within `kept`: a sequence cut
// short at its end is dropped.
wxString ReadKeptUtf8(std::string_view kept);
// Whether the wide text of `kept` is `text`, without making it.
bool KeptUtf8Equals(std::string_view kept, const wxString& text);

// One text.
class PVUtf8Text {
public:
    PVUtf8Text() = default;
    // Implicit both ways: it stands where a wxString stood.
    PVUtf8Text(const wxString& text) { AppendKeptUtf8(m_bytes, text); }

    PVUtf8Text& operator=(const wxString& text) {
        m_bytes.clear();
        AppendKeptUtf8(m_bytes, text);
        return *this;
    }
    // An ASCII text (its kept form is itself).
    PVUtf8Text& operator=(const char* ascii) {
        m_bytes.assign(ascii);
        return *this;
    }
    operator wxString() const { return Wide(); }
    wxString Wide() const { return ReadKeptUtf8(m_bytes); }
    std::string_view Utf8() const { return m_bytes; }

    bool empty() const { return m_bytes.empty(); }
    void clear() { m_bytes.clear(); }

    bool operator==(const wxString& text) const { return KeptUtf8Equals(m_bytes, text); }
    bool operator!=(const wxString& text) const { return !(*this == text); }
    bool operator==(const PVUtf8Text& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const PVUtf8Text& other) const { return m_bytes != other.m_bytes; }

private:
    std::string m_bytes;
};

// The default of a rare text: none, or "-" (a column without a figure).
inline constexpr char kNoText[] = "";
inline constexpr char kDashText[] = "-";

// A text most transfers leave at `Default` (an error, a problem with the
// source, a column text before the first run): a pointer while it is, the
// text in a block of its own once it is not.
template <const char* Default>
class PVRareUtf8Text {
public:
    PVRareUtf8Text& operator=(const wxString& text) {
        std::string kept;
        AppendKeptUtf8(kept, text);
        Set(std::move(kept));
        return *this;
    }
    // An ASCII text (its kept form is itself).
    PVRareUtf8Text& operator=(const char* ascii) {
        Set(ascii);
        return *this;
    }
    operator wxString() const { return Wide(); }
    wxString Wide() const { return ReadKeptUtf8(Utf8()); }
    std::string_view Utf8() const { return m_bytes ? std::string_view(*m_bytes) : std::string_view(Default); }

    bool empty() const { return Utf8().empty(); }
    void clear() { Set(std::string()); }

    bool operator==(const wxString& text) const { return KeptUtf8Equals(Utf8(), text); }
    bool operator!=(const wxString& text) const { return !(*this == text); }

private:
    void Set(std::string kept) {
        if (kept == Default) {
            m_bytes.reset();
        } else if (m_bytes) {
            *m_bytes = std::move(kept);
        } else {
            m_bytes = std::make_unique<std::string>(std::move(kept));
        }
    }

    std::unique_ptr<std::string> m_bytes;
};

// A local path as wxFileName keeps it (a run of "/" is one), with the parts
// of it a transfer reads, without a wxFileName: that holds a text for each
// folder of the path, a dozen allocations.
class PVUtf8Path {
public:
    PVUtf8Path() = default;
    explicit PVUtf8Path(const wxString& path) { Assign(path); }

    void Assign(const wxString& path);
    wxString GetFullPath() const { return ReadKeptUtf8(m_path); }
    // The last component (the name and its extension).
    wxString GetFullName() const { return ReadKeptUtf8(FullNameUtf8()); }
    std::string_view Utf8() const { return m_path; }
    std::string_view FullNameUtf8() const {
        const size_t slash = m_path.rfind('/');
        return slash == std::string::npos ? std::string_view(m_path)
                                          : std::string_view(m_path).substr(slash + 1);
    }

private:
    std::string m_path;
};

// `N` texts in one block (one allocation for all of them), each read and set
// by its index. Setting one moves the texts after it.
template <size_t N>
class PVUtf8Texts {
public:
    std::string_view Utf8(size_t index) const {
        const uint32_t begin = index == 0 ? 0 : m_ends[index - 1];
        return std::string_view(m_bytes.data() + begin, m_ends[index] - begin);
    }
    wxString Wide(size_t index) const { return ReadKeptUtf8(Utf8(index)); }
    bool Equals(size_t index, const wxString& text) const { return KeptUtf8Equals(Utf8(index), text); }
    bool IsEmpty(size_t index) const { return m_ends[index] == (index == 0 ? 0 : m_ends[index - 1]); }

    void Set(size_t index, const wxString& text) {
        std::string kept;
        AppendKeptUtf8(kept, text);
        Set(index, std::string_view(kept));
    }
    void Set(size_t index, std::string_view kept) {
        const uint32_t begin = index == 0 ? 0 : m_ends[index - 1];
        const uint32_t end = m_ends[index];
        m_bytes.replace(begin, end - begin, kept.data(), kept.size());
        const int64_t moved = static_cast<int64_t>(kept.size()) - static_cast<int64_t>(end - begin);
        for (size_t i = index; i < N; ++i) {
            m_ends[i] = static_cast<uint32_t>(static_cast<int64_t>(m_ends[i]) + moved);
        }
    }
    // All texts at once, in index order.
    void Assign(const std::array<const wxString*, N>& texts);

private:
    std::string m_bytes;
    std::array<uint32_t, N> m_ends{};
};

template <size_t N>
void PVUtf8Texts<N>::Assign(const std::array<const wxString*, N>& texts) {
    // Made in room kept by the thread and copied once, so that the block
    // is allocated at its size.
    thread_local std::string room;
    room.clear();
    for (size_t i = 0; i < N; ++i) {
        AppendKeptUtf8(room, *texts[i]);
        m_ends[i] = static_cast<uint32_t>(room.size());
    }
    m_bytes.assign(room);
}
