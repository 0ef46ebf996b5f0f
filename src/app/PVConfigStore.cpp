#include "PVConfigStore.h"

#include <sys/stat.h>

#include <wx/file.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/wfstream.h>

#include <cstdlib>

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

std::unique_ptr<wxFileConfig> CreateConfigObject(const wxString& path) {
    auto config = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, path, wxEmptyString,
                                                 wxCONFIG_USE_LOCAL_FILE, wxConvUTF8);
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
