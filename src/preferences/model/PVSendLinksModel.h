#pragma once

// The send-links dialog's rules that need no window: its title and summary
// from the counts, the recipients check, the messages remembered per user and
// the shortened texts of the saved-messages choice.

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>

class wxConfigBase;

wxString SendLinksTitle(int files, int folders);
wxString SendLinksSummary(int files, int folders);

// The recipients text without any blank.
wxString RemoveBlanks(const wxString& text);

// Empty when the recipients may be sent to, else the message to show: none at
// all (only blanks and commas), or the first address the contact dialog would
// refuse.
wxString CheckRecipients(const wxString& text);

// At most this many messages are remembered per user.
constexpr size_t kMaxSavedMessages = 10;

// The configuration group of a user's remembered messages, relative to the
// current path. "/" and "%" of the name are %-encoded so that no name reaches
// another group.
wxString SavedMessagesGroup(const wxString& userName);

// The remembered messages of the configured "UserName", newest first, exactly
// as they were typed (no "$NAME" expansion).
wxArrayString LoadSavedMessages(wxConfigBase& config);

// `message` becomes the newest of `saved` (an equal older one goes), and at
// most kMaxSavedMessages are kept.
wxArrayString PutMessageFirst(const wxArrayString& saved, const wxString& message);

// Replaces the configured user's remembered messages by `saved` (at most
// kMaxSavedMessages) and writes the store to its file.
void StoreSavedMessages(wxConfigBase& config, const wxArrayString& saved);

// The width a text takes in the choice, its font's descent counted twice.
using PVTextWidth = std::function<int(const wxString& text)>;

// The choice shows at most this many pixels of a message.
constexpr int kMessageChoiceWidth = 520;

// The item of a remembered message: on one line, shortened with " (...)" to
// the longest prefix the search finds within kMessageChoiceWidth. The search
// stops at six characters however wide they are.
wxString MessageChoiceText(const wxString& message, const PVTextWidth& width);
