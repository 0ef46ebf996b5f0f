/*
 * Carries the transfer preferences from the store to the page's fields and back. Load fills the
 * fields, taking the minutes and both limits from the host as text. Check parses those texts into
 * private numbers, and Save writes these numbers, not the texts. So Check must accept the current
 * fields before Save runs; otherwise Save writes the numbers of an earlier Check or the initial 5,
 * 1 and 2.
 */
#include "PVTransferSettings.h"

#include <wx/confbase.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include "PVPreferenceKeys.h"
#include "PVPreferencesHost.h"

// The position in these tables is the choice index held in the fields, and the words are what the
// store holds. Changing a word makes values already stored under it read as index 0.
const char* const PVTransferSettings::kExistingFileActions[3] = {"Rename", "Overwrite", "Ask"};
const char* const PVTransferSettings::kCompletionActions[4] = {"Nothing", "Close", "Reboot", "Shutdown"};

namespace {

// Finds a stored word's index by exact, case-sensitive comparison. An unknown or empty word gives
// 0, the table's first entry: "ask" is not "Ask" and reads as "Rename".
template <size_t N>
int IndexOf(const char* const (&words)[N], const wxString& word) {
    for (size_t i = 0; i < N; ++i) {
        if (word == words[i]) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// The reverse of IndexOf. An index outside the table, such as -1 for no selection, gives the first
// word, so a valid word is always written.
template <size_t N>
wxString WordAt(const char* const (&words)[N], int index) {
    return index >= 0 && static_cast<size_t>(index) < N ? wxString(words[index]) : wxString(words[0]);
}

bool IsExistingAbsoluteFolder(const wxString& path) {
    // A relative path is refused even if it exists, because its meaning would depend on the
    // working directory.
    return !path.empty() && wxFileName(path).IsAbsolute() && wxFileName::DirExists(path);
}

PVCheckResult BadNumber(const wxString& what, long low, long high) {
    return PVCheckResult::Refuse(
        wxString::Format(_("The %s is not a valid value.\n\nPlease specify a whole number from %ld to %ld."),
                         what, low, high),
        _("Invalid value"));
}

}  // namespace

PVTransferSettings PVTransferSettings::Load(const wxConfigBase& config, const PVPreferencesHost& host,
                                            const wxString& documentsFolder) {
    PVTransferSettings s;
    s.incomingFolder = ReadText(config, "LocalIncoming", PreferenceDefault("LocalIncoming", documentsFolder));
    s.useCurrentFolderDown = ReadFlag(config, "UseCurrentFolderDown", "Yes");
    s.useCurrentFolderUp = ReadFlag(config, "UseCurrentFolderUp", "Yes");
    s.autoStart = ReadFlag(config, "AutoStartTransfers", "Yes");
    s.autoResumeErrored = ReadFlag(config, "AutoResumeErroredEnabled", "Yes");
    s.resumeMinutes = wxString::Format("%d", host.GetResumeErrorMinutes());
    s.resumeNext = ReadFlag(config, "AutoResumeNextTransfer", "Yes");
    s.existingFileAction = IndexOf(kExistingFileActions, ReadText(config, "AutoDownloadAction", "Rename"));
    s.autoClear = ReadFlag(config, "AutoClearCompletedTransfers", "Yes");
    s.extendedOptions = ReadFlag(config, "AutoOpenPropertiesOnAdd", "Yes");
    // An empty or absent word means that the user is asked; Save writes the empty text for the
    // same state.
    s.askSharedFolderAction = ReadText(config, "SharedFolderAddAction").empty();
    s.maxUploads = wxString::Format("%d", host.GetMaxSimultaneousUploads());
    s.maxDownloads = wxString::Format("%d", host.GetMaxSimultaneousDownloads());
    s.uploadCompleteAction = IndexOf(kCompletionActions, ReadText(config, "UploadCompleteAction", "Nothing"));
    s.downloadCompleteAction =
        IndexOf(kCompletionActions, ReadText(config, "DownloadCompleteAction", "Nothing"));
    s.askRegistry = ReadFlag(config, "AskRegistry", "Yes");
    return s;
}

PVCheckResult PVTransferSettings::Check(const PVPreferencesHost& host) {
    // The folder matters only while downloads do not use the current folder; otherwise even an
    // empty one passes, and Save still writes it.
    if (!useCurrentFolderDown && !IsExistingAbsoluteFolder(incomingFolder)) {
        return PVCheckResult::Refuse(
            _("The incoming folder you have specified is invalid.\n\nPlease specify an "
              "existing folder or use the chooser dialog."),
            _("Not a folder"));
    }
    // Checked even when automatic resuming is off. The first bad field ends the check, so one
    // message is shown at a time.
    const auto minutes = ParseWholeNumber(resumeMinutes, 1, 60);
    if (!minutes) {
        return BadNumber(_("number of minutes before resuming"), 1, 60);
    }
    const auto uploads = ParseWholeNumber(maxUploads, 1, 10);
    if (!uploads) {
        return BadNumber(_("number of simultaneous uploads"), 1, 10);
    }
    const auto downloads = ParseWholeNumber(maxDownloads, 1, 10);
    if (!downloads) {
        return BadNumber(_("number of simultaneous downloads"), 1, 10);
    }
    // Stored only after all three texts have parsed, so a refusal leaves the earlier numbers
    // untouched.
    m_minutes = *minutes;
    m_uploads = *uploads;
    m_downloads = *downloads;
    // Values equal to the host's current ones do not warn. With 2 downloads in use, entering 3
    // warns; with 3 already in use, leaving 3 does not.
    if ((m_uploads != host.GetMaxSimultaneousUploads() && m_uploads > 1) ||
        (m_downloads != host.GetMaxSimultaneousDownloads() && m_downloads >= 3)) {
        return PVCheckResult::Warn(
            _("Changing the default values for simultaneous downloads or uploads is not "
              "recommended.\nTry lowering these values if you experience timeouts or "
              "disconnections."),
            _("Warning"));
    }
    return PVCheckResult::Fine();
}

void PVTransferSettings::Save(wxConfigBase& config, PVPreferencesHost& host, int shellStatus) const {
    WriteFlag(config, "UseCurrentFolderUp", useCurrentFolderUp);
    WriteFlag(config, "UseCurrentFolderDown", useCurrentFolderDown);
    // The store never expands "$", so the path is written as picked.
    config.Write("/LocalIncoming", incomingFolder);
    WriteFlag(config, "AutoStartTransfers", autoStart);
    WriteFlag(config, "AutoResumeErroredEnabled", autoResumeErrored);
    config.Write("/ResumeErrorMinutes", m_minutes);
    // Must follow the write of the minutes, so that the host can pick up the new value.
    host.ReadAutoResumeSettings();
    WriteFlag(config, "AutoResumeNextTransfer", resumeNext);
    config.Write("/AutoDownloadAction", WordAt(kExistingFileActions, existingFileAction));
    WriteFlag(config, "AutoClearCompletedTransfers", autoClear);
    config.Write("/MaxSimultaneousUploads", m_uploads);
    config.Write("/MaxSimultaneousDownloads", m_downloads);
    WriteFlag(config, "AutoOpenPropertiesOnAdd", extendedOptions);
    // Called after both limits are written, for the same reason.
    host.ReadMaxSimultaneousTransfers();
    config.Write("/UploadCompleteAction", WordAt(kCompletionActions, uploadCompleteAction));
    config.Write("/DownloadCompleteAction", WordAt(kCompletionActions, downloadCompleteAction));
    config.Write("/UseChunkedUploads", 1L);
    WriteFlag(config, "AskRegistry", askRegistry);
    // Bit 0 is the link association and bit 1 the Explorer context menu; each is stored as 0 or 1.
    // A status of 2 writes 0 here and 1 below.
    config.Write("/ParcelviaLinksAssociated", static_cast<long>(shellStatus & 1));
    config.Write("/ExplorerContextAssociated", static_cast<long>((shellStatus & 2) >> 1));
    if (askSharedFolderAction) {
        config.Write("/SharedFolderAddAction", wxString());
    } else if (ReadText(config, "SharedFolderAddAction").empty()) {
        config.Write("/SharedFolderAddAction", wxString("AddRecursive"));
    }
}
