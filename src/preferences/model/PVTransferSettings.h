#pragma once

// Where transfers go and how the transfer list runs them, of the "Transfers"
// page.

#include <wx/string.h>

#include "PVSettingsForms.h"

class wxConfigBase;
class PVPreferencesHost;

class PVTransferSettings {
public:
    // Stored words of the choices, by index.
    static const char* const kExistingFileActions[3];
    static const char* const kCompletionActions[4];

    bool useCurrentFolderUp = true;
    bool useCurrentFolderDown = true;
    wxString incomingFolder;
    bool autoStart = true;
    bool autoResumeErrored = true;
    wxString resumeMinutes = "5";  // the field's text
    bool resumeNext = true;
    int existingFileAction = 0;
    bool autoClear = true;
    bool extendedOptions = true;
    bool askSharedFolderAction = true;
    wxString maxUploads = "1";  // the fields' texts
    wxString maxDownloads = "2";
    int uploadCompleteAction = 0;
    int downloadCompleteAction = 0;
    bool askRegistry = true;

    // The minutes and the two limits come from the application as it last
    // read them; `documentsFolder` gives the incoming folder's default.
    static PVTransferSettings Load(const wxConfigBase& config, const PVPreferencesHost& host,
                                   const wxString& documentsFolder);
    // Refuses a bad incoming folder (while downloads do not use the current
    // folder) and number texts out of range; warns when the simultaneous
    // limits are raised above what the application uses now.
    PVCheckResult Check(const PVPreferencesHost& host);
    // Writes every key, re-reading the application's settings on the way, and
    // the shell-integration status bits as `shellStatus` gives them.
    void Save(wxConfigBase& config, PVPreferencesHost& host, int shellStatus) const;

private:
    long m_minutes = 5;
    long m_uploads = 1;
    long m_downloads = 2;
};
