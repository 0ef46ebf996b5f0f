#include "PVConfigStore.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/file.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/hashmap.h>
#include <wx/intl.h>
#include <wx/mstream.h>
#include <wx/utils.h>
#include <wx/wfstream.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "PVSavedQueueStore.h"
#include "Paths.h"

namespace {

const char* const kReencodeVersion = "1.2.14";

bool IsPlainFile(const wxString& path) {
    struct stat st {};
    return ::lstat(path.fn_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsValidUtf8File(const wxString& path) {
    wxFile file(path);
    if (!file.IsOpened()) {
        return false;
    }
    const wxFileOffset length = file.Length();
    if (length <= 0) {
        return true;
    }
    wxCharBuffer bytes(static_cast<size_t>(length));
    if (file.Read(bytes.data(), static_cast<size_t>(length)) != static_cast<ssize_t>(length)) {
        return false;
    }
    return wxConvUTF8.ToWChar(nullptr, 0, bytes.data(), static_cast<size_t>(length)) != wxCONV_FAILED;
}

// Rewrites the store at `path` as UTF-8 from `backup`, read with its encoding
// detected; returns the store opened anew on `path`.
std::unique_ptr<wxFileConfig> ReencodeFromBackup(const wxString& backup, const wxString& path) {
    wxFileInputStream in(backup);
    if (!in.IsOk()) {
        return nullptr;
    }
    wxFileConfig fromBackup(in, wxConvAuto());
    {
        wxFileOutputStream out(path);
        if (!out.IsOk() || !fromBackup.Save(out, wxConvUTF8)) {
            return nullptr;
        }
        out.Close();
    }
    ::chmod(path.fn_str(), 0600);
    return CreateConfigObject(path);
}

}  // namespace

wxString GetUserConfigBaseDir() {
    return wxString::FromUTF8(pvplatform::UserConfigHome());
}

PVConfigPaths MakeConfigPaths(const wxString& userConfigBaseDir, const wxString& appName) {
    wxString base = userConfigBaseDir;
    if (!base.EndsWith("/")) {
        base += "/";
    }
    PVConfigPaths paths;
    paths.folder = base + "Parcelvia Trovel/";
    paths.newPath = paths.folder + appName + ".ini";
    paths.oldPath = base + appName + ".ini";
    return paths;
}

wxString ChooseConfigPath(const PVConfigPaths& paths, bool& fellBack) {
    fellBack = !wxFileName::FileExists(paths.newPath) && wxFileName::FileExists(paths.oldPath);
    return fellBack ? paths.oldPath : paths.newPath;
}

namespace {

std::function<void(PVConfigSaveStep)>& SaveStepHook() {
    static std::function<void(PVConfigSaveStep)> hook;
    return hook;
}

void Step(PVConfigSaveStep step) {
    if (SaveStepHook()) {
        SaveStepHook()(step);
    }
}

const char* const kQueueHeader = "[QueuedFiles]";
const char* const kQueuePath = "/QueuedFiles";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Bytes of the store's text as the toolkit decodes them (its UTF-8 decoder
// takes some forms a strict one refuses).
wxString Decoded(const char* bytes, size_t size) {
    // Plain ASCII (most values) decodes to itself; the converter costs more
    // than the rest of a restore's reading.
    const char* const end = bytes + size;
    if (std::find_if(bytes, end, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) == end) {
        return wxString::FromAscii(bytes, size);
    }
    return wxString(bytes, wxConvUTF8, size);
}

// Where the line bytes[begin, end) begins after the white space the toolkit
// skips (a space past ASCII included).
size_t SkipToolkitSpace(const std::string& bytes, size_t begin, size_t end) {
    while (begin < end) {
        const unsigned char c = static_cast<unsigned char>(bytes[begin]);
        if (c < 0x80) {
            if (!IsBlank(bytes[begin])) {
                return begin;
            }
            ++begin;
            continue;
        }
        size_t next = begin + 1;
        while (next < end && (static_cast<unsigned char>(bytes[next]) & 0xc0) == 0x80) {
            ++next;
        }
        const wxString character = Decoded(bytes.data() + begin, next - begin);
        if (character.length() != 1 || !wxIsspace(character[0])) {
            return begin;
        }
        begin = next;
    }
    return begin;
}

// Calls `line(begin, end)` for each line of `bytes` as the toolkit reads a
// text: up to its first NUL byte, lines ended by "\n", "\r\n" or a lone "\r".
template <typename Visit>
void ForEachToolkitLine(const std::string& bytes, Visit line) {
    const size_t size = std::min(bytes.find('\0'), bytes.size());
    for (size_t start = 0; start < size;) {
        // Not find_first_of: it looks each character up in the set.
        size_t end = start;
        while (end < size && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        size_t next = end + 1;
        if (end + 1 < size && bytes[end] == '\r' && bytes[end + 1] == '\n') {
            ++next;
        }
        if (!line(start, end)) {
            return;
        }
        start = next;
    }
}

// The store's text split in two: the lines of the "[QueuedFiles]" group's
// entries, and every other line for the toolkit's object.
struct PVSplitStore {
    std::string rest;
    std::string queue;
};

// Where the toolkit's text ends: at its first NUL character, which its
// decoder also makes of some over-long forms.
size_t ToolkitTextEnd(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(bytes[at]);
        if (c == 0) {
            return at;
        }
        if (c == 0xc0 || c == 0xe0 || c == 0xf0 || c == 0xf8 || c == 0xfc) {
            for (size_t length = 2; length <= 6 && at + length <= bytes.size(); ++length) {
                const wxString character = Decoded(bytes.data() + at, length);
                if (character.length() == 1 && character[0] == 0) {
                    return at;
                }
            }
        }
    }
    return bytes.size();
}

PVSplitStore SplitQueueGroup(const std::string& file) {
    PVSplitStore split;
    // The toolkit decodes the whole text first (one that is not UTF-8 reads
    // as empty; its opening re-encodes it), and reads it up to its first NUL
    // character.
    if (!file.empty() && Decoded(file.data(), file.size()).empty()) {
        return split;
    }
    const std::string bytes = file.substr(0, ToolkitTextEnd(file));
    bool inQueue = false;
    ForEachToolkitLine(bytes, [&](size_t start, size_t end) {
        const size_t first = SkipToolkitSpace(bytes, start, end);
        if (first < end && bytes[first] == '[') {
            size_t last = end;
            while (last > first && IsBlank(bytes[last - 1])) {
                --last;
            }
            inQueue = bytes.compare(first, last - first, kQueueHeader) == 0;
            if (inQueue) {
                return true;
            }
        }
        std::string& to = inQueue ? split.queue : split.rest;
        to.append(bytes, start, end - start);
        to += '\n';
        return true;
    });
    return split;
}

std::string ReadFileBytes(const wxString& path) {
    std::string bytes;
    const int fd = ::open(path.fn_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return bytes;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return bytes;
}

// A value as the toolkit stores it, for values that its escaping changes
// (quotes, backslashes, control characters, spaces at either end).
std::string ToolkitStoredValue(const wxString& value) {
    wxFileConfig scratch(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, 0, wxConvUTF8);
    scratch.Write("k", value);
    wxMemoryOutputStream out;
    scratch.Save(out, wxConvUTF8);
    std::string text(static_cast<size_t>(out.GetSize()), '\0');
    out.CopyTo(text.data(), text.size());
    const size_t equals = text.find('=');
    const size_t end = text.find_last_not_of("\r\n");
    if (equals == std::string::npos || end == std::string::npos || end < equals) {
        return std::string();
    }
    return text.substr(equals + 1, end - equals);
}

// The ASCII characters the toolkit escapes inside a value.
constexpr struct ToolkitEscapeTable {
    bool escaped[0x100] = {};
    constexpr ToolkitEscapeTable() {
        for (const char c : {'\\', '"', '\n', '\r', '\t'}) {
            escaped[static_cast<unsigned char>(c)] = true;
        }
    }
    constexpr bool operator[](unsigned char c) const { return escaped[c]; }
} kToolkitEscapes;

// Whether `bytes` hold one that the toolkit escapes. Looked at sixteen bytes
// at a time: a group with a quote, a backslash or a byte below 14 (the
// control characters escaped are among those) is looked at byte by byte.
bool HoldsToolkitEscape(const char* bytes, size_t size) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i thirteen = _mm_set1_epi8(13);
    for (; i + 16 <= size; i += 16) {
        const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i below14 = _mm_cmpeq_epi8(_mm_min_epu8(group, thirteen), group);
        const __m128i found = _mm_or_si128(
            below14, _mm_or_si128(_mm_cmpeq_epi8(group, quote), _mm_cmpeq_epi8(group, backslash)));
        if (_mm_movemask_epi8(found) != 0) {
            break;
        }
    }
#endif
    for (; i < size; ++i) {
        if (kToolkitEscapes[static_cast<unsigned char>(bytes[i])]) {
            return true;
        }
    }
    return false;
}

// Whether the toolkit stores the UTF-8 `value` otherwise than as it stands:
// it escapes some characters, and quotes a value that begins or ends with a
// space.
bool ToolkitChangesValue(std::string_view value) {
    if (value.empty()) {
        return false;
    }
    const unsigned char first = static_cast<unsigned char>(value.front());
    const unsigned char last = static_cast<unsigned char>(value.back());
    if (first >= 0x80 || last >= 0x80) {
        const wxString wide = wxString::FromUTF8(value.data(), value.size());
        if (wide.empty() || wxIsspace(wide[0]) || wxIsspace(wide.Last())) {
            return true;
        }
    } else if (wxIsspace(static_cast<wxChar>(first)) || wxIsspace(static_cast<wxChar>(last))) {
        return true;
    }
    return HoldsToolkitEscape(value.data(), value.size());
}

// Text written at a place that moves on, the room growing when needed.
class TextWriter {
public:
    // Writes over `text` from its start, in its room made at least `room`
    // (a text kept from before keeps its room: nothing is allocated).
    TextWriter(std::string& text, size_t room) : m_text(text) {
        m_text.clear();
        m_text.reserve(room);
    }

    void Put(const char* bytes, size_t size) { m_text.append(bytes, size); }
    void Put(std::string_view bytes) { Put(bytes.data(), bytes.size()); }

private:
    std::string& m_text;
};

// Writes the UTF-8 `value` as the toolkit stores it. Most values are stored
// as they stand; the others go through the toolkit.
void PutStoredValue(TextWriter& out, std::string_view value) {
    if (ToolkitChangesValue(value)) {
        out.Put(ToolkitStoredValue(wxString::FromUTF8(value.data(), value.size())));
    } else {
        out.Put(value);
    }
}

// The value the toolkit gives for `raw`, the text after an entry's "=": its
// white space skipped, then one quote at its start taken off, every quote
// inside a value so begun dropped, and the escapes "\\n", "\\r", "\\t",
// "\\\\" and "\\"" turned into their characters (any other escape, and a
// backslash at the end, into nothing). Made here rather than by the toolkit,
// which asserts over the warning it gives for a quote inside.
wxString ToolkitValue(const char* raw, size_t size) {
    size_t begin = 0;
    while (begin < size && IsBlank(raw[begin])) {
        ++begin;
    }
    bool plain = begin == size || static_cast<unsigned char>(raw[begin]) < 0x80;
    for (size_t i = begin; plain && i < size; ++i) {
        plain = raw[i] != '\\' && raw[i] != '"';
    }
    if (plain) {
        return Decoded(raw + begin, size - begin);
    }
    const wxString text = Decoded(raw, size);
    auto at = text.begin();
    while (at != text.end() && wxIsspace(*at)) {
        ++at;
    }
    wxString value;
    const bool quoted = at != text.end() && *at == '"';
    if (quoted) {
        ++at;
    }
    for (; at != text.end(); ++at) {
        if (*at == '\\') {
            if (++at == text.end()) {
                break;
            }
            switch ((*at).GetValue()) {
                case 'n':
                    value += '\n';
                    break;
                case 'r':
                    value += '\r';
                    break;
                case 't':
                    value += '\t';
                    break;
                case '\\':
                case '"':
                    value += *at;
                    break;
                default:
                    break;
            }
        } else if (*at != '"' || !quoted) {
            value += *at;
        }
    }
    return value;
}

// The entries the toolkit makes of a group's lines, in the toolkit's way: a
// key is the text before the first "=" that no backslash escapes, without
// the white space around it and its escapes; a later line of a key (in any
// letter case) changes its value, unless the key was first written with the
// "!" that makes it immutable; a line without "=" is left out; a line that
// begins a group ends the group. A key that ends up empty is read as the
// toolkit reads it, without the toolkit's assertion (its entry object insists
// on a name, and its check would be logged and counted as a failure).
class ToolkitGroupReader {
public:
    explicit ToolkitGroupReader(std::vector<std::pair<wxString, wxString>>& entries) : m_entries(entries) {}

    // False at a line that begins another group.
    bool Line(const std::string& text, size_t begin, size_t end) {
        const size_t first = SkipToolkitSpace(text, begin, end);
        if (first == end || text[first] == ';' || text[first] == '#') {
            return true;
        }
        if (text[first] == '[') {
            return false;
        }
        size_t equals = first;
        while (equals < end && text[equals] != '=') {
            if (text[equals] == '\\' && ++equals == end) {
                break;
            }
            ++equals;
        }
        if (equals >= end) {
            return true;  // no "=": the toolkit leaves the line out
        }
        const wxString key = Unescaped(Decoded(text.data() + first, equals - first).Trim(true));
        const bool immutable = key.StartsWith("!");
        const wxString lower = key.Lower();
        const auto found = m_index.find(lower);
        size_t index = m_entries.size();
        if (found != m_index.end()) {
            index = found->second;
            if (m_immutable[index]) {
                return true;
            }
        } else {
            const wxString name = immutable ? key.Mid(1) : key;
            m_entries.emplace_back(name, wxString());
            m_immutable.push_back(immutable);
            const auto named = m_index.emplace(immutable ? name.Lower() : lower, index);
            if (!named.second) {
                // A second entry of the same name (the "!" is looked up with
                // the key but not kept in the name): read by its name, it
                // gives the first one's value.
                m_sameName.emplace_back(index, named.first->second);
            }
        }
        // The toolkit's strings have no move: a swap keeps the value's copy
        // out of the reading of every entry.
        wxString value = ToolkitValue(text.data() + equals + 1, end - equals - 1);
        m_entries[index].second.swap(value);
        return true;
    }

    void Finish() {
        for (const auto& [entry, first] : m_sameName) {
            m_entries[entry].second = m_entries[first].second;
        }
    }

    // Room for `lines` entries, so that reading a long group moves none.
    void Reserve(size_t lines) {
        m_entries.reserve(m_entries.size() + lines);
        m_immutable.reserve(lines);
        m_index.reserve(lines);
    }

private:
    static wxString Unescaped(const wxString& text) {
        if (text.find('\\') == wxString::npos) {
            return text;
        }
        wxString plain;
        for (auto c = text.begin(); c != text.end(); ++c) {
            if (*c == '\\' && ++c == text.end()) {
                break;
            }
            plain += *c;
        }
        return plain;
    }

    std::vector<std::pair<wxString, wxString>>& m_entries;
    std::vector<bool> m_immutable;
    std::unordered_map<wxString, size_t, wxStringHash, wxStringEqual> m_index;  // by lower-case name
    std::vector<std::pair<size_t, size_t>> m_sameName;  // an entry, and the first of its name
};

void ReadEntryLines(const std::string& text, std::vector<std::pair<wxString, wxString>>& entries) {
    ToolkitGroupReader reader(entries);
    reader.Reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    ForEachToolkitLine(text, [&](size_t begin, size_t end) { return reader.Line(text, begin, end); });
    reader.Finish();
}

// "File%.4i=".
void PutQueueKey(TextWriter& out, size_t number) {
    char key[32] = "File";
    char digits[24];
    size_t length = 0;
    do {
        digits[length++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    while (length < 4) {
        digits[length++] = '0';
    }
    size_t at = 4;
    while (length > 0) {
        key[at++] = digits[--length];
    }
    key[at++] = '=';
    out.Put(key, at);
}

// The toolkit's own flush removes the store and renames its copy without a
// sync; this one never leaves the store half written. The saved queue's
// group is kept apart as its text (see PVSavedQueueStore) and written after
// the toolkit's text; it goes back into the toolkit's object only when
// something reaches it through the ordinary interface.
class PVAtomicFileConfig : public wxFileConfig, public PVSavedQueueStore {
public:
    PVAtomicFileConfig(const wxString& path, PVSplitStore split)
        : PVAtomicFileConfig(path, split.rest, std::move(split.queue)) {}
    ~PVAtomicFileConfig() override { Flush(); }

    bool Flush(bool /*currentOnly*/ = false) override {
        wxString error;
        return Write(error);
    }

    bool ReplaceQueueGroup(const std::vector<std::string_view>& values, wxString& error) override {
        if (wxFileConfig::HasGroup(kQueuePath)) {
            wxFileConfig::DeleteGroup(kQueuePath);
        }
        // Written over the text before the last, then swapped in: a save of
        // a queue of the same size allocates nothing here.
        size_t room = 0;
        for (const std::string_view value : values) {
            room += value.size() + 16;
        }
        TextWriter text(m_queueScratch, room);
        for (size_t i = 0; i < values.size(); ++i) {
            PutQueueKey(text, i);
            PutStoredValue(text, values[i]);
            text.Put("\n", 1);
        }
        m_queue.swap(m_queueScratch);
        m_dirty = true;
        return Write(error);
    }

    bool ReadQueueGroup(std::vector<std::pair<wxString, wxString>>& entries) override {
        if (ToolkitHoldsQueue()) {
            Attach();
            return false;
        }
        entries.clear();
        ReadEntryLines(m_queue, entries);
        return true;
    }

    // Whether a saved queue exists and how many entries it has are answered
    // without moving the group into the toolkit's object: the login asks
    // both before the queue is restored.
    void SetPath(const wxString& path) override {
        // Entering the group (or leaving it) moves nothing: what is then
        // read, written or listed there does.
        if (!m_queue.empty() && !IsQueueGroup(path) &&
            (path.Contains(wxS("QueuedFiles/")) || path.Contains(wxS("..")))) {
            Attach();
        }
        wxFileConfig::SetPath(path);
    }
    bool GetFirstGroup(wxString& name, long& index) const override {
        Attach();
        return wxFileConfig::GetFirstGroup(name, index);
    }
    bool GetFirstEntry(wxString& name, long& index) const override {
        AttachFor(wxString());
        return wxFileConfig::GetFirstEntry(name, index);
    }
    size_t GetNumberOfEntries(bool recursive = false) const override {
        if (!recursive && !m_queue.empty() && wxFileConfig::GetPath() == kQueuePath && !ToolkitHoldsQueue()) {
            return QueueEntryCount();
        }
        AttachFor(wxString());
        return wxFileConfig::GetNumberOfEntries(recursive);
    }
    size_t GetNumberOfGroups(bool recursive = false) const override {
        Attach();
        return wxFileConfig::GetNumberOfGroups(recursive);
    }
    bool HasGroup(const wxString& name) const override {
        if (!m_queue.empty() && IsQueueGroup(name)) {
            return true;
        }
        AttachFor(name);
        return wxFileConfig::HasGroup(name);
    }
    bool HasEntry(const wxString& name) const override {
        AttachFor(name);
        return wxFileConfig::HasEntry(name);
    }
    bool DeleteEntry(const wxString& key, bool deleteGroupIfEmpty = true) override {
        AttachFor(key);
        return Changed(wxFileConfig::DeleteEntry(key, deleteGroupIfEmpty));
    }
    bool DeleteGroup(const wxString& key) override {
        if (!m_queue.empty() && IsQueueGroup(key)) {
            m_queue.clear();
            m_dirty = true;
            wxFileConfig::DeleteGroup(key);
            return true;
        }
        AttachFor(key);
        return Changed(wxFileConfig::DeleteGroup(key));
    }
    bool DeleteAll() override {
        m_queue.clear();
        m_dirty = false;
        const bool done = wxFileConfig::DeleteAll();
        if (wxFileName::Exists(m_path, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW)) {
            wxRemoveFile(m_path);
        }
        return done;
    }
    bool RenameEntry(const wxString& oldName, const wxString& newName) override {
        AttachFor(oldName);
        AttachFor(newName);
        return Changed(wxFileConfig::RenameEntry(oldName, newName));
    }
    bool RenameGroup(const wxString& oldName, const wxString& newName) override {
        AttachFor(oldName);
        AttachFor(newName);
        return Changed(wxFileConfig::RenameGroup(oldName, newName));
    }

protected:
    bool DoReadString(const wxString& key, wxString* value) const override {
        AttachFor(key);
        return wxFileConfig::DoReadString(key, value);
    }
    bool DoReadLong(const wxString& key, long* value) const override {
        AttachFor(key);
        return wxFileConfig::DoReadLong(key, value);
    }
    bool DoWriteString(const wxString& key, const wxString& value) override {
        AttachFor(key);
        return Changed(wxFileConfig::DoWriteString(key, value));
    }
    bool DoWriteLong(const wxString& key, long value) override {
        AttachFor(key);
        return Changed(wxFileConfig::DoWriteLong(key, value));
    }

private:
    PVAtomicFileConfig(const wxString& path, const std::string& rest, std::string queue)
        : PVAtomicFileConfig(path, wxMemoryInputStream(rest.data(), rest.size()), std::move(queue)) {}
    PVAtomicFileConfig(const wxString& path, wxMemoryInputStream&& rest, std::string queue)
        : wxFileConfig(rest, wxConvUTF8), m_path(path), m_queue(std::move(queue)) {}

    bool Changed(bool done) {
        m_dirty = m_dirty || done;
        return done;
    }

    bool Write(wxString& error) {
        if (!m_dirty) {
            return true;
        }
        wxMemoryOutputStream bytes;
        if (!wxFileConfig::Save(bytes, wxConvUTF8)) {
            error = _("its text could not be made");
            return false;
        }
        // The file's text is made in room kept from the write before.
        std::string& data = m_fileText;
        data.resize(static_cast<size_t>(bytes.GetSize()));
        bytes.CopyTo(data.data(), data.size());
        if (!m_queue.empty()) {
            if (!data.empty() && data.back() != '\n') {
                data += '\n';
            }
            data.reserve(data.size() + m_queue.size() + 16);
            data += kQueueHeader;
            data += '\n';
            data += m_queue;
        }
        std::string reason;
        if (!WriteFileAtomically(m_path, data, 0600, &reason)) {
            error = wxString::FromUTF8(reason.c_str());
            return false;
        }
        m_dirty = false;
        return true;
    }

    // `name` is the queue's group, from the root or as an absolute path.
    bool IsQueueGroup(const wxString& name) const {
        const wxString& path = wxFileConfig::GetPath();
        return name == kQueuePath || (name == wxS("QueuedFiles") && (path.empty() || path == wxS("/")));
    }
    // The toolkit's object holds entries (or sub-groups) of the group; an
    // empty group left by a visit of its path does not count.
    bool ToolkitHoldsQueue() const {
        if (!wxFileConfig::HasGroup(kQueuePath)) {
            return false;
        }
        auto& self = const_cast<PVAtomicFileConfig&>(*this);
        const wxString path = wxFileConfig::GetPath();
        self.wxFileConfig::SetPath(kQueuePath);
        const bool holds =
            wxFileConfig::GetNumberOfEntries(false) + wxFileConfig::GetNumberOfGroups(false) > 0;
        self.wxFileConfig::SetPath(path);
        return holds;
    }
    size_t QueueEntryCount() const {
        std::vector<std::pair<wxString, wxString>> entries;
        ReadEntryLines(m_queue, entries);
        return entries.size();
    }

    // Puts the group's entries kept apart into the toolkit's object, which
    // then holds the group as any other.
    void Attach() const {
        if (m_queue.empty()) {
            return;
        }
        std::vector<std::pair<wxString, wxString>> entries;
        ReadEntryLines(m_queue, entries);
        m_queue.clear();
        auto& self = const_cast<PVAtomicFileConfig&>(*this);
        const wxString path = wxFileConfig::GetPath();
        self.wxFileConfig::SetPath(kQueuePath);
        for (const auto& [key, value] : entries) {
            // An entry without a name cannot be written through the toolkit's
            // interface (it asserts): only its own reading of a file makes one.
            if (!key.empty() && !wxFileConfig::HasEntry(key)) {
                self.wxFileConfig::DoWriteString(key, value);
            }
        }
        self.wxFileConfig::SetPath(path);
    }
    // Attaches when `key` (or the current path) may lead into the group.
    void AttachFor(const wxString& key) const {
        if (!m_queue.empty() && (key.Contains(wxS("QueuedFiles")) || key.Contains(wxS("..")) ||
                                 wxFileConfig::GetPath().Contains(wxS("QueuedFiles")))) {
            Attach();
        }
    }

    wxString m_path;
    mutable std::string m_queue;  // the group's entry lines, UTF-8
    std::string m_queueScratch;   // room for the next m_queue
    std::string m_fileText;       // room for the file's text
    bool m_dirty = false;
};

}  // namespace

void SetConfigSaveStepHook(std::function<void(PVConfigSaveStep)> hook) {
    SaveStepHook() = std::move(hook);
}

namespace {

// "what: reason" of the last failed call.
bool Failed(std::string* error, const std::string& what, int code) {
    if (error != nullptr) {
        *error = what + ": " + std::strerror(code);
    }
    return false;
}

// The new file of one save: "<target>.new<PID>_<attempt>".
const char* const kTemporaryMark = ".new";

std::string TemporaryName(const std::string& target, int attempt) {
    return target + kTemporaryMark + std::to_string(::getpid()) + "_" + std::to_string(attempt);
}

// The process whose save the file `name` of the folder was, when it is a
// temporary of the file named `base`; 0 otherwise.
pid_t TemporaryOwner(const std::string& name, const std::string& base) {
    const std::string head = base + kTemporaryMark;
    if (name.compare(0, head.size(), head) != 0) {
        return 0;
    }
    const std::string tail = name.substr(head.size());
    const size_t bar = tail.find('_');
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.size() <= 9 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (bar == std::string::npos || !digits(tail.substr(0, bar)) || !digits(tail.substr(bar + 1))) {
        return 0;
    }
    return static_cast<pid_t>(std::stol(tail.substr(0, bar)));
}

bool ProcessRuns(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// A save killed before its rename leaves its new file beside the store for
// good, a whole copy of the settings and the queue. The file of a process
// that still runs may be its save under way, and stays.
void RemoveEndedSavesTemporaries(const wxString& store, const std::function<void(const char*)>& logDirect) {
    const std::string path = store.utf8_string();
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> ended;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = TemporaryOwner(entry->d_name, base);
        if (owner > 0 && !ProcessRuns(owner)) {
            ended.push_back(entry->d_name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : ended) {
        if (::unlink((folder + "/" + name).c_str()) == 0 && logDirect) {
            logDirect(("Removed the new file of a save that never ended: " + name + "\n").c_str());
        }
    }
}

}  // namespace

bool WriteFileAtomically(const wxString& path, const std::string& bytes, int mode, std::string* error) {
    Step(PVConfigSaveStep::Begin);
    const std::string target = path.utf8_string();
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryName(target, attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            const int code = errno;
            return Failed(error, "cannot create " + temporary, code);
        }
    }
    if (fd < 0) {
        return Failed(error, "cannot create " + temporary, EEXIST);
    }
    int code = 0;
    for (size_t done = 0; code == 0 && done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        code = written > 0 ? 0 : (written < 0 ? errno : ENOSPC);
        done += written > 0 ? static_cast<size_t>(written) : 0;
    }
    Step(PVConfigSaveStep::Written);
    if (code == 0 && ::fsync(fd) != 0) {
        code = errno;
    }
    if (::close(fd) != 0 && code == 0) {
        code = errno;
    }
    Step(PVConfigSaveStep::Synced);
    std::string failed = "cannot write " + temporary;
    if (code == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        code = errno;
        failed = "cannot replace " + target;
    }
    if (code != 0) {
        ::unlink(temporary.c_str());
        return Failed(error, failed, code);
    }
    Step(PVConfigSaveStep::Renamed);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::vector<std::pair<wxString, wxString>> ReadSavedQueueGroup(const std::string& bytes) {
    std::vector<std::pair<wxString, wxString>> entries;
    ReadEntryLines(SplitQueueGroup(bytes).queue, entries);
    return entries;
}

std::unique_ptr<wxFileConfig> CreateConfigObject(const wxString& path) {
    auto config = std::make_unique<PVAtomicFileConfig>(path, SplitQueueGroup(ReadFileBytes(path)));
    config->SetExpandEnvVars(false);
    config->SetUmask(0077);
    return config;
}

PVConfigOpenResult OpenConfigStore(const PVConfigPaths& paths,
                                   const std::function<void(const char*)>& logDirect) {
    PVConfigOpenResult result;
    std::string error;
    if (!pvplatform::EnsurePrivateDirectory(paths.folder.utf8_string(), &error) && logDirect) {
        logDirect(("ERROR: the settings folder is not private: " + error + "\n").c_str());
    }
    result.path = ChooseConfigPath(paths, result.fellBack);
    if (result.fellBack && logDirect) {
        logDirect("ERROR: New config file not found, falling back to old one.\n");
    }
    RemoveEndedSavesTemporaries(result.path, logDirect);
    const wxString backup = result.path + ".backup";
    bool haveBackup = false;
    if (IsPlainFile(result.path)) {
        haveBackup = wxCopyFile(result.path, backup, true);
        if (haveBackup) {
            ::chmod(backup.fn_str(), 0600);
        }
    }
    // The store keeps the permissions of the file it replaces: make it private.
    if (IsPlainFile(result.path)) {
        ::chmod(result.path.fn_str(), 0600);
    }
    result.config = CreateConfigObject(result.path);
    // A store that is not UTF-8 reads as empty through the UTF-8 object (and
    // would be written back empty), so its version is read from the copy.
    bool notUtf8 = false;
    wxString lastVersion = result.config->Read("Lastversion", wxString());
    if (haveBackup) {
        notUtf8 = !IsValidUtf8File(backup);
        if (notUtf8) {
            wxFileInputStream in(backup);
            if (in.IsOk()) {
                lastVersion = wxFileConfig(in, wxConvAuto()).Read("Lastversion", wxString());
            }
        }
    }
    if (haveBackup && (lastVersion == kReencodeVersion || notUtf8)) {
        result.config.reset();
        result.config = ReencodeFromBackup(backup, result.path);
        result.reencoded = result.config != nullptr;
        if (!result.config) {
            result.config = CreateConfigObject(result.path);
        }
    }
    if (wxFileName::Exists(backup, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW)) {
        wxRemoveFile(backup);
    }
    return result;
}
