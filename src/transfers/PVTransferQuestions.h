#pragma once

// The questions a transfer puts to the user.

#include <wx/string.h>

// The user's answer when a download's target exists and "Ask" is chosen.
enum class PVExistingTargetChoice { Overwrite, Rename, DontDownload, None };

class PVTransferQuestions {
public:
    virtual ~PVTransferQuestions() = default;

    // "Ask": the choice for an existing download target; name and candidate
    // are file names.
    virtual PVExistingTargetChoice AskExistingTarget(const wxString& name, const wxString& candidate) = 0;
};
