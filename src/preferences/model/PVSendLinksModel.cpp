/*
 * Builds the send-links texts, checks the recipients and keeps a short list of recent messages for
 * the configured user. PutMessageFirst places a new message at index 0 of the list that
 * LoadSavedMessages returns and StoreSavedMessages writes, while MessageChoiceText makes a
 * one-line label without changing the message itself. Loading and storing read "UserName" relative
 * to the store's current path, so that path must be where the key lies; both put it back before
 * they return.
 */
#include "PVSendLinksModel.h"

#include <wx/config.h>
#include <wx/intl.h>
#include <wx/wxcrt.h>

#include "PVAddressBookModel.h"

namespace {

const char* const kSavedMessagesPrefix = "SavedEMailMessagesFor";
const char* const kShortened = " (...)";

// Keeps the store from expanding "$NAME" while it is read.
class ExpansionOff {
public:
    // The previous setting is kept so that the destructor can restore it however the scope is
    // left. Copying is deleted because a copy would restore it a second time.
    explicit ExpansionOff(wxConfigBase& config) : m_config(config), m_was(config.IsExpandingEnvVars()) {
        m_config.SetExpandEnvVars(false);
    }
    ~ExpansionOff() { m_config.SetExpandEnvVars(m_was); }
    ExpansionOff(const ExpansionOff&) = delete;
    ExpansionOff& operator=(const ExpansionOff&) = delete;

private:
    wxConfigBase& m_config;
    bool m_was;
};

wxString ConfiguredUserName(wxConfigBase& config) {
    wxString name;
    config.Read("UserName", &name, wxEmptyString);
    return name;
}

}  // namespace

wxString SendLinksTitle(int files, int folders) {
    if (files > 0) {
        return folders > 0 ? _("Send links") : _("Send file link(s)");
    }
    return _("Send folder link(s)");
}

wxString SendLinksSummary(int files, int folders) {
    wxString text = _("You have selected to send ");
    if (files > 0) {
        // The " and " belongs to the file part and appears only when both counts are above 0: one
        // file and two folders give "1 file link and 2 folder links".
        text += wxString::Format(_("%i file link%s%s"), files, files > 1 ? "s" : "",
                                 folders > 0 ? _(" and ") : wxString());
    }
    if (folders > 0) {
        text += wxString::Format(_("%i folder link%s"), folders, folders > 1 ? "s" : "");
    }
    if (files > 0 && folders > 0) {
        text += _(".\nPlease keep in mind that folder links and file links are sent in two separate emails");
    }
    text += _(".\n\nRecipient email addresses (comma separated): ");
    return text;
}

wxString RemoveBlanks(const wxString& text) {
    wxString result;
    for (const wxUniChar c : text) {
        if (!wxIsspace(c)) {
            result += c;
        }
    }
    return result;
}

wxString CheckRecipients(const wxString& text) {
    const wxArrayString addresses = SplitAddressList(RemoveBlanks(text));
    if (addresses.empty()) {
        return _("You must enter at least one email address.");
    }
    for (const wxString& address : addresses) {
        if (!IsAcceptableEmail(address)) {
            return wxString::Format(_("\"%s\" is not a valid email address."), address);
        }
    }
    return wxString();
}

wxString SavedMessagesGroup(const wxString& userName) {
    wxString encoded;
    for (const wxUniChar c : userName) {
        // Encoding "%" as well keeps names apart: "a/b" becomes "a%2Fb", while a user really named
        // "a%2Fb" becomes "a%252Fb".
        if (c == '%') {
            encoded += "%25";
        } else if (c == '/') {
            encoded += "%2F";
        } else {
            encoded += c;
        }
    }
    return kSavedMessagesPrefix + encoded;
}

wxArrayString LoadSavedMessages(wxConfigBase& config) {
    const ExpansionOff raw(config);
    const wxString oldPath = config.GetPath();
    const wxString group = SavedMessagesGroup(ConfiguredUserName(config));
    wxArrayString saved;
    // SetPath creates a missing group, so this test keeps a mere read from adding an empty one.
    // The entry calls below work on the current path, which is why it moves into the group.
    if (config.HasGroup(group)) {
        config.SetPath(group);
        wxString key;
        long cookie = 0;
        for (bool more = config.GetFirstEntry(key, cookie); more; more = config.GetNextEntry(key, cookie)) {
            wxString value;
            config.Read(key, &value);
            saved.Add(value);
        }
    }
    config.SetPath(oldPath);
    return saved;
}

wxArrayString PutMessageFirst(const wxArrayString& saved, const wxString& message) {
    wxArrayString result;
    result.Add(message);
    for (const wxString& old : saved) {
        // The new message counts towards the limit, so with ten different ones saved the last of
        // them drops out.
        if (old != message && result.size() < kMaxSavedMessages) {
            result.Add(old);
        }
    }
    return result;
}

void StoreSavedMessages(wxConfigBase& config, const wxArrayString& saved) {
    const wxString oldPath = config.GetPath();
    const wxString group = SavedMessagesGroup(ConfiguredUserName(config));
    // Deleting first removes leftovers: going from five messages to three would otherwise keep
    // MailMessage3 and MailMessage4.
    config.DeleteGroup(group);
    config.SetPath(group);
    for (size_t i = 0; i < saved.size() && i < kMaxSavedMessages; ++i) {
        // With at most ten messages the number is a single digit, so sorting by key name keeps the
        // order of the array.
        config.Write(wxString::Format("MailMessage%i", static_cast<int>(i)), saved[i]);
    }
    config.SetPath(oldPath);
    config.Flush();
}

wxString MessageChoiceText(const wxString& message, const PVTextWidth& width) {
    wxString line = message;
    line.Replace("\n", " ");
    const size_t length = line.length();
    size_t n = length;
    // Texts of up to ten characters are shown whole without being measured.
    if (length > 10) {
        size_t high = length;
        // Narrowing below seven characters would leave nothing before " (...)".
        while (n > 6) {
            // Too wide halves n and lowers high to the old n; otherwise n moves halfway up to
            // high, and a gap of 3 or less ends the search. With 80 characters, a first text that
            // is too wide gives n 40, and a fitting one then gives n 60. If the first text fits, n
            // stays at the full length and the line is returned unshortened.
            if (width(line.Left(n - 6) + kShortened) > kMessageChoiceWidth) {
                high = n;
                n /= 2;
            } else {
                n = (n + high) / 2;
                if (high - n <= 3) {
                    break;
                }
            }
        }
    }
    return n == length ? line : line.Left(n) + kShortened;
}
