/*
 * Installs and removes two desktop entries, a link handler and an upload command, and makes the
 * link handler the default for its scheme in the user's mimeapps.list. Add and Remove first bring
 * the entry file into the wanted state and then, where needed, pass the list through a pure text
 * edit, which splits it into lines, changes those concerned and joins them again. Files are
 * replaced by renaming a finished temporary over them, so a reader sees the old text or the new
 * one. The update step runs only if something changed.
 */
#include "DesktopEntries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "Paths.h"
#include "ProgramStart.h"
#include "ShellIntegration.h"

namespace pvplatform {

namespace {

// A path holding one of these has to stand in double quotes in an Exec line.
constexpr char kReservedInExec[] = " \t\n\"'\\><~|&;$*?#()`";
constexpr char kDefaultGroup[] = "Default Applications";
constexpr char kRemovedGroup[] = "Removed Associations";
constexpr mode_t kEntryMode = 0644;

// ---- mimeapps.list as lines ------------------------------------------------

struct Lines {
    std::vector<std::string> lines;
    // Remembers whether the last line ended in a newline, so that JoinLines(SplitLines(text))
    // gives the same text back. EditMimeApps relies on this to see that nothing changed.
    bool finalNewline = true;
};

Lines SplitLines(const std::string& text) {
    Lines result;
    size_t start = 0;
    // "a\nb" gives two lines and finalNewline false; "a\nb\n" gives the same two with true. Empty
    // text gives no lines and joins to empty text again.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            result.lines.push_back(text.substr(start));
            result.finalNewline = false;
            break;
        }
        result.lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::string JoinLines(const Lines& text) {
    std::string out;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        out += text.lines[i];
        if (i + 1 < text.lines.size() || text.finalNewline) {
            out += '\n';
        }
    }
    return out;
}

std::string Trim(const std::string& text) {
    // The carriage return counts as blank, so files with CRLF line ends are understood too; the
    // stored lines keep theirs.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The group name of a "[name]" line, or null.
std::optional<std::string> GroupOf(const std::string& line) {
    const std::string trimmed = Trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') {
        return std::nullopt;
    }
    return trimmed.substr(1, trimmed.size() - 2);
}

bool IsCommentOrBlank(const std::string& line) {
    const std::string trimmed = Trim(line);
    return trimmed.empty() || trimmed.front() == '#';
}

// A "key=value" line split after its "=", or null.
struct KeyLine {
    std::string key;
    // Kept untrimmed, so a rewritten line keeps its spacing: "a = b;" has the key "a", the head "a
    // =" and the value " b;".
    std::string head;  // up to and including "="
    std::string value;
};

std::optional<KeyLine> KeyLineOf(const std::string& line) {
    if (IsCommentOrBlank(line) || GroupOf(line)) {
        return std::nullopt;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
        return std::nullopt;
    }
    return KeyLine{Trim(line.substr(0, equals)), line.substr(0, equals + 1), line.substr(equals + 1)};
}

std::vector<std::string> SplitList(const std::string& value) {
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t semicolon = value.find(';'); semicolon != std::string::npos;
         semicolon = value.find(';', start)) {
        items.push_back(value.substr(start, semicolon - start));
        start = semicolon + 1;
    }
    // The piece after the last semicolon is kept even when empty: "a;b;" gives "a", "b", "", which
    // JoinList turns back into "a;b;". It also means that the result has at least one item, which
    // front() in MimeAppsWithDefault needs.
    items.push_back(value.substr(start));
    return items;
}

std::string JoinList(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i ? ";" : "") + items[i];
    }
    return out;
}

// Takes id out of a list value; false when it was not in it.
bool DropFromList(std::string& value, const std::string& id) {
    std::vector<std::string> items = SplitList(value);
    std::vector<std::string> kept;
    for (const auto& item : items) {
        // Items are compared trimmed but kept as they were, so the spacing of the others survives.
        if (Trim(item) != id) {
            kept.push_back(item);
        }
    }
    if (kept.size() == items.size()) {
        return false;
    }
    value = JoinList(kept);
    return true;
}

bool IsEmptyList(const std::string& value) {
    for (const auto& item : SplitList(value)) {
        if (!Trim(item).empty()) {
            return false;
        }
    }
    return true;
}

// [begin, end) of the first group with that name: begin is its header line.
std::optional<std::pair<size_t, size_t>> FindGroup(const Lines& text, const std::string& name) {
    for (size_t i = 0; i < text.lines.size(); ++i) {
        // A line that is no header gives null, which equals no name. With two groups of the same
        // name, the first one is found.
        if (GroupOf(text.lines[i]) == name) {
            size_t end = i + 1;
            while (end < text.lines.size() && !GroupOf(text.lines[end])) {
                ++end;
            }
            return std::make_pair(i, end);
        }
    }
    return std::nullopt;
}

// Drops id from every list in [begin, end) whose key passes the filter; a key
// whose list this leaves empty goes. True when anything changed.
bool DropIdFromLines(Lines& text, size_t begin, size_t end, const std::string& id,
                     const std::function<bool(const std::string& key)>& keyFilter) {
    bool changed = false;
    // Runs backwards so that erasing line i moves just lines already visited. The test comes
    // before the decrement, so begin itself is visited and the unsigned index cannot wrap: 3 to 5
    // visits 4, then 3.
    for (size_t i = end; i-- > begin;) {
        auto keyLine = KeyLineOf(text.lines[i]);
        if (!keyLine || !keyFilter(keyLine->key) || !DropFromList(keyLine->value, id)) {
            continue;
        }
        changed = true;
        if (IsEmptyList(keyLine->value)) {
            text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            text.lines[i] = keyLine->head + keyLine->value;
        }
    }
    return changed;
}

// Removes groups that hold nothing but Keywright's marker (and blank lines).
void DropAddedGroupsLeftEmpty(Lines& text) {
    // Also backwards, because removing a group shifts whatever follows it.
    for (size_t i = text.lines.size(); i-- > 0;) {
        if (!GroupOf(text.lines[i])) {
            continue;
        }
        size_t end = i + 1;
        bool marked = false;
        bool onlyMarker = true;
        for (; end < text.lines.size() && !GroupOf(text.lines[end]); ++end) {
            if (text.lines[end] == kAddedGroupMarker) {
                marked = true;
            } else if (!Trim(text.lines[end]).empty()) {
                // A user's own comment counts as content and keeps the group, just as a remaining
                // key does.
                onlyMarker = false;
            }
        }
        if (!marked || !onlyMarker) {
            continue;
        }
        // Takes out the marker and the header but leaves blank lines in place. Going from the end
        // keeps i and the smaller indexes valid.
        for (size_t j = end; j-- > i;) {
            if (j == i || text.lines[j] == kAddedGroupMarker) {
                text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(j));
            }
        }
    }
}

// ---- files -----------------------------------------------------------------

struct FileState {
    bool exists = false;  // a regular file (after following a link, when asked to)
    bool isLink = false;
    mode_t mode = 0;
    std::string content;
};

// Reads a regular file. A missing file reads as absent; so does anything that
// is not a regular file (a link, unless followLink) - it is not ours. False
// only when the file is there and cannot be read.
bool ReadPlainFile(const std::string& path, FileState& state, bool followLink) {
    // Starts afresh, so a caller never sees values from an earlier read, even on failure.
    state = FileState();
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR;
    }
    state.isLink = S_ISLNK(info.st_mode);
    // A link whose target is missing reads as absent while isLink stays true, which lets
    // EditMimeApps tell it from no file at all.
    if (state.isLink && followLink && stat(path.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR;
    }
    if (!S_ISREG(info.st_mode)) {
        return true;
    }
    // O_NOFOLLOW covers the moment between lstat and open, in which a link could have taken the
    // file's place.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        return false;
    }
    char buffer[8192];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        state.content.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    state.exists = true;
    state.mode = info.st_mode & 07777;
    return got == 0;
}

// A rename or removal is certain to survive a power loss only once its folder is synced. This is a
// best effort: errors are ignored, since the change itself has been made.
void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// A new file beside the old one (created exclusively, so never through a
// link), synced, then renamed over it.
bool ReplaceFile(const std::string& path, const std::string& content, mode_t mode) {
    const std::string folder = DirectoryOf(path);
    // In the same folder, so that the rename stays within one file system and is atomic:
    // "/a/b.list" is written as "/a/.b.list.XXXXXX" with the X's replaced.
    std::string temporary = folder + "/." + path.substr(folder.size() + 1) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<size_t>(n);
    }
    // mkostemp creates the file as 0600, so the wanted mode is set explicitly, free of the umask.
    // The sync must precede the rename, or a crash could leave the new name with incomplete
    // content.
    const bool ok = written == content.size() && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    // close() stands first so that the descriptor is released on every path. Any failure removes
    // the temporary and leaves the old file untouched.
    if (close(fd) != 0 || !ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

bool RemoveFile(const std::string& path) {
    // A file that is already gone counts as removed.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    SyncFolder(DirectoryOf(path));
    return true;
}

// The folder with its missing parents (0700, as the base-directory rules ask).
bool EnsureFolder(const std::string& path) {
    size_t slash = 0;
    do {
        // The search starts after the previous slash, which skips the leading one: "/a/b" makes
        // "/a", then, with no slash left, the whole path.
        slash = path.find('/', slash + 1);
        if (mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    } while (slash != std::string::npos);
    struct stat info {};
    // mkdir also reports EEXIST for a plain file of that name, so the end result is checked to be
    // a folder.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Applies an edit to mimeapps.list: writes only when the text changes, keeps
// the file's mode, and removes a file that the edit leaves empty.
bool EditMimeApps(const std::string& path, const std::function<std::string(const std::string&)>& edit,
                  bool& changed) {
    changed = false;
    FileState file;
    // Links are followed for reading, so a linked list that already has the wanted content still
    // counts as success; just a needed change is refused below.
    if (!ReadPlainFile(path, file, true)) {
        return false;
    }
    const std::string edited = edit(file.content);
    if (edited == file.content) {
        return true;
    }
    // A list kept elsewhere through a link (or a folder in its place) is not
    // ours to replace.
    struct stat info {};
    if (file.isLink || (!file.exists && lstat(path.c_str(), &info) == 0)) {
        return false;
    }
    changed = true;
    if (edited.empty()) {
        return RemoveFile(path);
    }
    return EnsureFolder(DirectoryOf(path)) && ReplaceFile(path, edited, file.exists ? file.mode : kEntryMode);
}

std::optional<std::string> FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) {
        return std::nullopt;
    }
    const std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string folder = folders.substr(start, end - start);
        // Relative entries (the working folder among them) are never searched.
        if (!folder.empty() && folder.front() == '/') {
            const std::string candidate = folder + "/" + name;
            if (IsRegularFile(candidate) && access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        // Moves past the colon, or to size + 1 after the last folder, which ends the loop.
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

// Builds the program part of an Exec line. Such a value is unescaped twice, once as a string and
// once as a quoted argument, so a backslash is written as four and a dollar sign or backquote gets
// two in front. "/opt/a b" just becomes "/opt/a b" inside double quotes.
std::optional<std::string> DesktopExecProgram(const std::string& launcherPath) {
    if (!IsSafeForCommand(launcherPath)) {
        return std::nullopt;
    }
    const bool quoted = launcherPath.find_first_of(kReservedInExec) != std::string::npos;
    std::string program = quoted ? "\"" : "";
    for (const char c : launcherPath) {
        if (c == '%') {
            program += "%%";
        } else if (c == '\\') {
            program += "\\\\\\\\";
        } else if (c == '$' || c == '`') {
            program += "\\\\";
            program += c;
        } else {
            program += c;
        }
    }
    if (quoted) {
        program += '"';
    }
    // A doubled percent sign stands for a plain one, and env takes the program's place with the
    // path as its argument: "/opt/50%/run" becomes env /opt/50%%/run.
    if (launcherPath.find('%') != std::string::npos) {
        program = "env " + program;
    }
    return program;
}

std::string LinkEntryText(const std::string& execProgram) {
    // The marker on the last line is what IsKeywrightEntry looks for; Remove leaves an entry
    // without it alone. %u stands for the one link being opened.
    return std::string(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Parcelvia Trovel\n"
               "NoDisplay=true\n"
               "Terminal=false\n"
               "MimeType=") +
           kSchemeMimeType + ";\nExec=" + execProgram + " -addlink %u\n" + kEntryMarker + "\n";
}

std::string UploadEntryText(const std::string& execProgram) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Upload to Parcelvia\n"
           "Terminal=false\n"
           "Categories=Network;FileTransfer;\n"
           "Exec=" +
           execProgram + " -addlink file://%f\n" + kEntryMarker + "\n";
}

bool IsKeywrightEntry(const std::string& text) {
    const Lines lines = SplitLines(text);
    std::optional<std::string> group;
    for (const auto& line : lines.lines) {
        if (auto name = GroupOf(line)) {
            group = name;
        } else if (group == "Desktop Entry") {
            const auto keyLine = KeyLineOf(line);
            // The line is put together again from trimmed parts, so spaces around the equals sign
            // do not hide the marker. It counts in the "Desktop Entry" group alone.
            if (keyLine && keyLine->key + "=" + Trim(keyLine->value) == kEntryMarker) {
                return true;
            }
        }
    }
    return false;
}

std::string MimeAppsWithDefault(const std::string& text, const std::string& mimeType, const std::string& id) {
    Lines lines = SplitLines(text);
    auto sameKey = [&mimeType](const std::string& key) { return key == mimeType; };
    // Done before the default group is looked up, because dropping lines shifts the indexes that
    // FindGroup returns.
    if (const auto removed = FindGroup(lines, kRemovedGroup)) {
        DropIdFromLines(lines, removed->first + 1, removed->second, id, sameKey);
    }
    const auto group = FindGroup(lines, kDefaultGroup);
    if (!group) {
        if (!lines.lines.empty() && !lines.finalNewline) {
            lines.finalNewline = true;
        }
        lines.lines.push_back(std::string("[") + kDefaultGroup + "]");
        // Marks the group as added here, so that MimeAppsWithout can take it away again once it
        // holds nothing else.
        lines.lines.push_back(kAddedGroupMarker);
        lines.lines.push_back(mimeType + "=" + id + ";");
        lines.finalNewline = true;
        return JoinLines(lines);
    }
    size_t insertAt = group->first + 1;
    for (size_t i = group->first + 1; i < group->second; ++i) {
        auto keyLine = KeyLineOf(lines.lines[i]);
        if (!keyLine) {
            continue;
        }
        // Follows the last key line seen, so a new key lands next to the others and ahead of blank
        // lines that end the group.
        insertAt = i + 1;
        if (keyLine->key != mimeType) {
            continue;
        }
        const std::vector<std::string> items = SplitList(keyLine->value);
        // The first item is the default, so nothing is left to do in this group. The lines are
        // still joined anew, as the removed associations may have changed above.
        if (Trim(items.front()) == id) {
            return JoinLines(lines);
        }
        // Moves the id to the front and keeps the rest as fallbacks: "a.desktop;b.desktop;" with
        // b.desktop becomes "b.desktop;a.desktop;".
        DropFromList(keyLine->value, id);
        lines.lines[i] = keyLine->head + id + ";" + keyLine->value;
        return JoinLines(lines);
    }
    lines.lines.insert(lines.lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                       mimeType + "=" + id + ";");
    return JoinLines(lines);
}

std::string MimeAppsWithout(const std::string& text, const std::string& id) {
    Lines lines = SplitLines(text);
    // Lines ahead of the first header belong to no group and are left alone.
    size_t firstGroup = 0;
    while (firstGroup < lines.lines.size() && !GroupOf(lines.lines[firstGroup])) {
        ++firstGroup;
    }
    if (!DropIdFromLines(lines, firstGroup, lines.lines.size(), id,
                         [](const std::string&) { return true; })) {
        return text;
    }
    // If the list held just what MimeAppsWithDefault wrote to an empty one, its key line is gone
    // by now and header and marker follow. The result is empty text, upon which EditMimeApps
    // deletes the file.
    DropAddedGroupsLeftEmpty(lines);
    return JoinLines(lines);
}

DesktopFolders DesktopFolders::ForUser() {
    return DesktopFolders{UserDataHome() + "/applications", UserConfigHome() + "/mimeapps.list"};
}

void UpdateDesktopDatabase(const std::string& applicationsFolder) {
    // The tool is optional: when it is not found, nothing is run and no error is reported.
    if (const auto program = FindOnPath("update-desktop-database")) {
        StartProgram(*program, {"-q", applicationsFolder}, true);
    }
}

DesktopEntries::DesktopEntries(DesktopFolders folders, UpdateStep update)
    : m_folders(std::move(folders)), m_update(std::move(update)) {}

std::string DesktopEntries::EntryPath(const char* id) const {
    return m_folders.applications + "/" + id;
}

bool DesktopEntries::AddLinkHandler(const std::string& execProgram) const {
    return Add(kLinkEntryId, LinkEntryText(execProgram), true);
}

bool DesktopEntries::RemoveLinkHandler() const {
    return Remove(kLinkEntryId);
}

bool DesktopEntries::AddUploadEntry(const std::string& execProgram) const {
    // The upload entry claims no MIME type, so mimeapps.list stays untouched.
    return Add(kUploadEntryId, UploadEntryText(execProgram), false);
}

bool DesktopEntries::RemoveUploadEntry() const {
    return Remove(kUploadEntryId);
}

bool DesktopEntries::Add(const char* id, const std::string& text, bool makeDefault) const {
    if (!EnsureFolder(m_folders.applications)) {
        return false;
    }
    const std::string path = EntryPath(id);
    FileState entry;
    // A link or another kind of file at our entry's name is replaced too.
    const bool inOrder = ReadPlainFile(path, entry, false) && entry.exists && entry.content == text &&
                         (entry.mode & 07777) == kEntryMode;
    bool changed = false;
    if (!inOrder) {
        if (!ReplaceFile(path, text, kEntryMode)) {
            return false;
        }
        changed = true;
    }
    if (makeDefault) {
        bool listChanged = false;
        const bool edited = EditMimeApps(
            m_folders.mimeAppsList,
            [id](const std::string& content) { return MimeAppsWithDefault(content, kSchemeMimeType, id); },
            listChanged);
        changed = changed || listChanged;
        if (!edited) {
            // The entry file may already have been written although the list could not be, so the
            // update still has to run before the failure is reported.
            if (changed) {
                m_update(m_folders.applications);
            }
            return false;
        }
    }
    if (changed) {
        m_update(m_folders.applications);
    }
    return true;
}

bool DesktopEntries::Remove(const char* id) const {
    const std::string path = EntryPath(id);
    FileState entry;
    bool changed = false;
    bool ok = true;
    // Only a file of ours goes: anything else at that name is the user's.
    if (!ReadPlainFile(path, entry, false)) {
        ok = false;
    } else if (entry.exists && IsKeywrightEntry(entry.content)) {
        ok = RemoveFile(path);
        changed = ok;
    }
    bool listChanged = false;
    // The list is edited even when no entry of ours was found, which clears associations left
    // behind. After a failed read or removal it stays as it is, so the list does not lose an entry
    // that is still installed.
    if (ok) {
        ok = EditMimeApps(
            m_folders.mimeAppsList, [id](const std::string& content) { return MimeAppsWithout(content, id); },
            listChanged);
    }
    if (changed || listChanged) {
        m_update(m_folders.applications);
    }
    return ok;
}

}  // namespace pvplatform
