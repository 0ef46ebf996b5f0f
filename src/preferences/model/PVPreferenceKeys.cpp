/*
 * Holds one constant table of the preference keys and answers lookups on it: the whole range
 * through a begin and an end pointer, one entry by name, or a key's default text. The default by
 * name goes through FindPreferenceKey and then the overload that takes an entry, which brings in a
 * folder where the default depends on one. Nothing here touches the configuration. The table is
 * read-only and lives as long as the program, so returned pointers stay valid.
 */
#include "PVPreferenceKeys.h"

#include <iterator>

namespace {

// Short names for the values that recur, so that a table row fits on one line.
constexpr PVKeyForm kFlag = PVKeyForm::Flag;
constexpr PVKeyForm kLong = PVKeyForm::Long;
constexpr PVKeyForm kText = PVKeyForm::Text;
constexpr PVKeyForm kColour = PVKeyForm::Colour;
constexpr PVDefaultFrom kFixed = PVDefaultFrom::Fixed;

// Names stand without a leading "/", so looking up "/ProxyHost" finds nothing. Settings classes
// also pass fallback texts of their own for flags and numbers, so a default changed here must be
// changed there too: "ShowSystemTray", for one, has "Yes" in both places.
const PVPreferenceKey kKeys[] = {
    {"RateLimitUpload", kLong, "0", kFixed, "Connections"},
    {"RateLimitDownload", kLong, "0", kFixed, "Connections"},
    {"ProxyEnabled", kFlag, "No", kFixed, "Connections"},
    {"ProxyType", kText, "", kFixed, "Connections"},
    {"ProxyHost", kText, "", kFixed, "Connections"},
    {"ProxyPort", kText, "", kFixed, "Connections"},
    {"ProxyAuthEnabled", kFlag, "No", kFixed, "Connections"},
    {"ProxyUser", kText, "", kFixed, "Connections"},
    {"ProxyPasswd", PVKeyForm::Password, "", kFixed, "Connections"},

    {"UserName", kText, "", kFixed, "Account"},
    {"UserPassword", PVKeyForm::Password, "", kFixed, "Account"},
    {"SavePassword", kFlag, "Yes", kFixed, "Account"},
    {"Auto-login", kFlag, "Yes", kFixed, "Account"},
    {"SendEmail", kFlag, "No", kFixed, "Account"},

    {"LocalIncoming", kText, "", PVDefaultFrom::DocumentsFolder, "Transfers"},
    {"UseCurrentFolderUp", kFlag, "Yes", kFixed, "Transfers"},
    {"UseCurrentFolderDown", kFlag, "Yes", kFixed, "Transfers"},
    {"AutoStartTransfers", kFlag, "Yes", kFixed, "Transfers"},
    {"AutoResumeErroredEnabled", kFlag, "Yes", kFixed, "Transfers"},
    {"ResumeErrorMinutes", kLong, "5", kFixed, "Transfers"},
    {"AutoResumeNextTransfer", kFlag, "Yes", kFixed, "Transfers"},
    {"AutoDownloadAction", kText, "Rename", kFixed, "Transfers"},
    {"AutoClearCompletedTransfers", kFlag, "Yes", kFixed, "Transfers"},
    {"AutoOpenPropertiesOnAdd", kFlag, "Yes", kFixed, "Transfers"},
    {"SharedFolderAddAction", kText, "", kFixed, "Transfers"},
    {"MaxSimultaneousUploads", kLong, "1", kFixed, "Transfers"},
    {"MaxSimultaneousDownloads", kLong, "2", kFixed, "Transfers"},
    {"UploadCompleteAction", kText, "Nothing", kFixed, "Transfers"},
    {"DownloadCompleteAction", kText, "Nothing", kFixed, "Transfers"},
    {"UseChunkedUploads", kLong, "1", kFixed, "Transfers"},
    {"AskRegistry", kFlag, "Yes", kFixed, "Transfers"},
    {"ParcelviaLinksAssociated", PVKeyForm::Status, "", kFixed, "Transfers"},
    {"ExplorerContextAssociated", PVKeyForm::Status, "", kFixed, "Transfers"},

    {"UseSoundEvents", kFlag, "No", kFixed, "Sound Events"},
    {"SoundTransferFinished", kText, "transfer_finished.wav", PVDefaultFrom::ProgramFolder, "Sound Events"},
    {"SoundTransferErrored", kText, "transfer_error.wav", PVDefaultFrom::ProgramFolder, "Sound Events"},
    {"SoundTransferAdded", kText, "transfer_added.wav", PVDefaultFrom::ProgramFolder, "Sound Events"},

    {"HideLocalBrowser", kLong, "0", kFixed, "Interface"},
    {"ShowSystemTray", kFlag, "Yes", kFixed, "Interface"},
    {"MinimizeToSystemTray", kFlag, "No", kFixed, "Interface"},
    {"MinimizeOnClose", kFlag, "No", kFixed, "Interface"},
    {"StealFocus", kFlag, "No", kFixed, "Interface"},
    {"DefaultFont", PVKeyForm::Font, "", kFixed, "Interface"},
    {"ListColourDownload", kColour, "rgb(0, 0, 255)", kFixed, "Interface"},
    {"ListColourSubDownload", kColour, "rgb(0, 255, 255)", kFixed, "Interface"},
    {"ListColourUpload", kColour, "rgb(0, 0, 0)", kFixed, "Interface"},
    {"ListColourSubUpload", kColour, "rgb(192, 192, 192)", kFixed, "Interface"},
    {"ListColourComplete", kColour, "rgb(0, 255, 0)", kFixed, "Interface"},
    {"ListColourError", kColour, "rgb(255, 0, 0)", kFixed, "Interface"},
};

}  // namespace

const PVPreferenceKey* PreferenceKeysBegin() {
    return std::begin(kKeys);
}

// Points one past the last row, so it must not be dereferenced; a loop runs from
// PreferenceKeysBegin up to it.
const PVPreferenceKey* PreferenceKeysEnd() {
    return std::end(kKeys);
}

// Compares with case and punctuation, so "AutoLogin" does not find "Auto-login". The result points
// into the static table and must not be freed.
const PVPreferenceKey* FindPreferenceKey(const wxString& name) {
    for (const PVPreferenceKey& key : kKeys) {
        if (name == key.name) {
            return &key;
        }
    }
    return nullptr;
}

wxString PreferenceDefault(const PVPreferenceKey& key, const wxString& documentsFolder,
                           const wxString& programFolder) {
    switch (key.from) {
        case PVDefaultFrom::DocumentsFolder:
            // "/home/docs" and "/home/docs/" both give "/home/docs/", so a file name can be
            // appended directly.
            return documentsFolder.EndsWith("/") ? documentsFolder : documentsFolder + "/";
        case PVDefaultFrom::ProgramFolder:
            // No separator is added here, so the folder must bring its own: "/app/" gives
            // "/app/transfer_error.wav".
            return programFolder + key.defaultValue;
        case PVDefaultFrom::Fixed:
            break;
    }
    return key.defaultValue;
}

wxString PreferenceDefault(const char* name, const wxString& documentsFolder, const wxString& programFolder) {
    const PVPreferenceKey* key = FindPreferenceKey(name);
    // An unknown name yields an empty text, just like a key whose default is empty; a caller that
    // must tell them apart needs FindPreferenceKey. For a default that lies in a folder the caller
    // must pass that folder, as both parameters are empty otherwise.
    return key != nullptr ? PreferenceDefault(*key, documentsFolder, programFolder) : wxString();
}
