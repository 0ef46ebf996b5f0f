/*
 * Opens the settings store and saves it by replacing the whole file. OpenConfigStore picks the new
 * or the old location, copies the store to a ".backup" beside it, opens the store and, where its
 * encoding calls for it, rewrites it as UTF-8 from that copy before removing the copy. The object
 * it returns notes changes in a dirty mark, and its Flush serialises everything to memory and
 * hands the bytes to WriteFileAtomically. That function writes a temporary file, syncs it and
 * renames it over the store, telling an optional hook about each stage.
 */
#include "PVConfigStore.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/file.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/utils.h>
#include <wx/wfstream.h>

#include <cstdlib>
#include <string>

#include "Paths.h"

namespace {

const char* const kReencodeVersion = "1.2.14";

// Uses lstat, so a symbolic link does not count as a plain file even when it points at one;
// OpenConfigStore then neither copies it nor changes its mode.
bool IsPlainFile(const wxString& path) {
    struct stat st {};
    return ::lstat(path.fn_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An empty file counts as valid, while one that cannot be opened or is read short counts as
// invalid. With no output buffer, ToWChar only measures, and it fails on a bad sequence such as a
// Latin-1 0xE9 followed by a plain letter.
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
    // Built from a stream, this object has no file of its own, so destroying it writes nothing;
    // only the explicit Save below does.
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

// With base "/home/u/.config" and name "app", oldPath is "/home/u/.config/app.ini" and newPath is
// "app.ini" in the subfolder. The slash is added only when missing, so both spellings of the base
// give the same paths.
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

// The old path is chosen only when it exists and the new one does not. With neither present the
// new path is returned, and the first save creates it. After a fallback, saves keep going to the
// old path.
wxString ChooseConfigPath(const PVConfigPaths& paths, bool& fellBack) {
    fellBack = !wxFileName::FileExists(paths.newPath) && wxFileName::FileExists(paths.oldPath);
    return fellBack ? paths.oldPath : paths.newPath;
}

namespace {

// The hook is read and set without a lock, so it has to be set while no save is running.
std::function<void(PVConfigSaveStep)>& SaveStepHook() {
    static std::function<void(PVConfigSaveStep)> hook;
    return hook;
}

void Step(PVConfigSaveStep step) {
    if (SaveStepHook()) {
        SaveStepHook()(step);
    }
}

// The toolkit's own flush removes the store and renames its copy without a
// sync; this one never leaves the store half written.
class PVAtomicFileConfig : public wxFileConfig {
public:
    explicit PVAtomicFileConfig(const wxString& path)
        : wxFileConfig(wxEmptyString, wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE,
                       wxConvUTF8),
          m_path(path) {}
    // Once the base destructor runs, a virtual call no longer reaches this class's Flush, so
    // pending changes are written here.
    ~PVAtomicFileConfig() override { Flush(); }

    bool Flush(bool /*currentOnly*/ = false) override {
        if (!m_dirty) {
            return true;
        }
        wxMemoryOutputStream bytes;
        if (!Save(bytes, wxConvUTF8)) {
            return false;
        }
        const size_t size = static_cast<size_t>(bytes.GetSize());
        std::string data(size, '\0');
        bytes.CopyTo(data.data(), size);
        if (!WriteFileAtomically(m_path, data)) {
            return false;
        }
        // Cleared only after the file is in place: after a failed save the mark stays, and the
        // next Flush or the destructor tries again.
        m_dirty = false;
        return true;
    }

    bool DeleteEntry(const wxString& key, bool deleteGroupIfEmpty = true) override {
        return Changed(wxFileConfig::DeleteEntry(key, deleteGroupIfEmpty));
    }
    bool DeleteGroup(const wxString& key) override { return Changed(wxFileConfig::DeleteGroup(key)); }
    bool DeleteAll() override {
        // The base method deletes the file along with the entries. With the mark cleared, a later
        // Flush does not put an empty store back.
        m_dirty = false;
        return wxFileConfig::DeleteAll();
    }
    bool RenameEntry(const wxString& oldName, const wxString& newName) override {
        return Changed(wxFileConfig::RenameEntry(oldName, newName));
    }
    bool RenameGroup(const wxString& oldName, const wxString& newName) override {
        return Changed(wxFileConfig::RenameGroup(oldName, newName));
    }

protected:
    bool DoWriteString(const wxString& key, const wxString& value) override {
        return Changed(wxFileConfig::DoWriteString(key, value));
    }
    bool DoWriteLong(const wxString& key, long value) override {
        return Changed(wxFileConfig::DoWriteLong(key, value));
    }

private:
    // Every override that alters entries passes its result through here, since Flush skips the
    // save without the mark. A refused change leaves an earlier mark standing.
    bool Changed(bool done) {
        m_dirty = m_dirty || done;
        return done;
    }

    wxString m_path;
    bool m_dirty = false;
};

}  // namespace

void SetConfigSaveStepHook(std::function<void(PVConfigSaveStep)> hook) {
    SaveStepHook() = std::move(hook);
}

// Until the rename, the old file is untouched, and a failure only costs the temporary one. The new
// file gets `mode`, less the umask, whatever mode the old file had.
bool WriteFileAtomically(const wxString& path, const std::string& bytes, int mode) {
    Step(PVConfigSaveStep::Begin);
    const std::string target = path.utf8_string();
    const size_t slash = target.rfind('/');
    // The temporary file lies in the target's folder because rename cannot cross file systems.
    // "/a/b.ini" gives "/a", "/b.ini" gives "/" and "b.ini" gives ".".
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    std::string temporary;
    int fd = -1;
    // O_EXCL refuses a name already taken, for instance by a leftover file, and the next number is
    // tried. Any other error ends the search at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".new" + std::to_string(::getpid()) + "_" + std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A short write continues from `done`. A result of zero counts as failure, or the loop
        // could spin without progress.
        ok = written > 0;
        done += ok ? static_cast<size_t>(written) : 0;
    }
    Step(PVConfigSaveStep::Written);
    // The data must reach the disk before the rename; otherwise a power cut could leave the
    // store's name on an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even when an earlier
    // step failed.
    ok = (::close(fd) == 0) && ok;
    Step(PVConfigSaveStep::Synced);
    if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    Step(PVConfigSaveStep::Renamed);
    // Syncing the folder makes the rename itself durable. Its failure is not reported, as the new
    // contents are already in place.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::unique_ptr<wxFileConfig> CreateConfigObject(const wxString& path) {
    auto config = std::make_unique<PVAtomicFileConfig>(path);
    // A value holding "$HOME" or the like reads back as it was written.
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
    // The copy is made before the store is opened or rewritten, because re-encoding truncates the
    // store and needs another source to read from.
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
    // A UTF-8 store with Lastversion 1.2.14 is rewritten, one with 1.3.0 is kept as it is, and one
    // that is not UTF-8 is rewritten whatever its version. Without a copy nothing is rewritten.
    if (haveBackup && (lastVersion == kReencodeVersion || notUtf8)) {
        // The assignment alone would destroy the old object only after the rewrite, when a flush
        // from it could overwrite the new store.
        result.config.reset();
        result.config = ReencodeFromBackup(backup, result.path);
        result.reencoded = result.config != nullptr;
        if (!result.config) {
            result.config = CreateConfigObject(result.path);
        }
    }
    // Checked even when no copy was made in this run, so a leftover goes too. Not following links
    // lets a dangling link under this name count as existing.
    if (wxFileName::Exists(backup, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW)) {
        wxRemoveFile(backup);
    }
    return result;
}
