#pragma once

// The freedesktop side of the link scheme and of "Upload to Parcelvia": two
// desktop entries in the user's applications folder, the default handler of
// "parcelvia://" links in the user's mimeapps.list, and the desktop database
// update after a change. Keywright writes them besides its key store; the key
// store stays what the program reads back.

#include <functional>
#include <optional>
#include <string>

namespace pvplatform {

inline constexpr char kLinkEntryId[] = "parcelvia-trovel-links.desktop";
inline constexpr char kUploadEntryId[] = "parcelvia-trovel-upload.desktop";
inline constexpr char kSchemeMimeType[] = "x-scheme-handler/parcelvia";
inline constexpr char kEntryMarker[] = "X-Parcelvia-Keywright=true";
// Written below a "[Default Applications]" group that Keywright had to add, so
// that removal can tell it from one the user keeps.
inline constexpr char kAddedGroupMarker[] = "# Added by Keywright for parcelvia:// links; goes when empty";

// The program part of an Exec line that starts the launcher at launcherPath,
// as written in the file: plain text as is; a path with a character that the
// Exec syntax reserves in double quotes, with `"`, "`", "$" and "\" escaped and
// then every backslash doubled for the file's string syntax; every "%" as "%%"
// behind "env" (desktops look the program up before they resolve "%%"). Null
// when the path cannot be carried: see IsSafeForCommand.
std::optional<std::string> DesktopExecProgram(const std::string& launcherPath);

// The two entries' full text for an Exec program part.
std::string LinkEntryText(const std::string& execProgram);
std::string UploadEntryText(const std::string& execProgram);
// True when an entry's text carries the marker in its main group.
bool IsKeywrightEntry(const std::string& text);

// mimeapps.list edits on its text. Everything the edit does not need to touch
// is kept byte for byte.
// id first in mimeType's list of "[Default Applications]" (the group is added
// with the marker when missing; ids listed already stay after it), and id no
// longer in mimeType's list of "[Removed Associations]".
std::string MimeAppsWithDefault(const std::string& text, const std::string& mimeType, const std::string& id);
// id out of every list of every group; a list left empty goes with its key, a
// group that Keywright added goes when nothing else is left in it.
std::string MimeAppsWithout(const std::string& text, const std::string& id);

struct DesktopFolders {
    std::string applications;  // $XDG_DATA_HOME/applications
    std::string mimeAppsList;  // $XDG_CONFIG_HOME/mimeapps.list
    static DesktopFolders ForUser();
};

// Runs "update-desktop-database -q FOLDER" when it is on PATH; its absence or
// failure does not matter (desktops also read the entries without its cache).
void UpdateDesktopDatabase(const std::string& applicationsFolder);

// Adds, repairs and removes the two entries. Each call is false when a file
// could not be read or written; files are replaced atomically and never
// written through a symbolic link, and nothing is rewritten when it is in
// order already. The update step runs after each change.
class DesktopEntries {
public:
    using UpdateStep = std::function<void(const std::string& applicationsFolder)>;

    explicit DesktopEntries(DesktopFolders folders, UpdateStep update = UpdateDesktopDatabase);

    bool AddLinkHandler(const std::string& execProgram) const;
    bool RemoveLinkHandler() const;
    bool AddUploadEntry(const std::string& execProgram) const;
    bool RemoveUploadEntry() const;

    std::string EntryPath(const char* id) const;

private:
    bool Add(const char* id, const std::string& text, bool makeDefault) const;
    bool Remove(const char* id) const;

    DesktopFolders m_folders;
    UpdateStep m_update;
};

}  // namespace pvplatform
