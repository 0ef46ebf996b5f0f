#pragma once

// The questions a transfer puts to the user.

#include <wx/string.h>

// The user's answer when a download's target exists and "Ask" is chosen.
// Unanswered: the question was closed without an answer (the session ends):
// nothing is done, and the download asks again when it next starts.
enum class PVExistingTargetChoice { Overwrite, Rename, DontDownload, None, Unanswered };

class PVTransferQuestions {
public:
    virtual ~PVTransferQuestions() = default;

    // "Ask": the choice for an existing download target; name and candidate
    // are file names.
    virtual PVExistingTargetChoice AskExistingTarget(const wxString& name, const wxString& candidate) = 0;
};
