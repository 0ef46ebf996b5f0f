#pragma once

// The nine texts that travel with a transfer into its service requests and
// into the saved queue.

#include <wx/string.h>

#include <cstdint>
#include <string_view>

#include "PVUtf8Text.h"

// Counts the changes of the object that holds it: a change of the whole
// object (an assignment) advances it too, and a copy counts its own.
class PVChangeCount {
public:
    PVChangeCount() = default;
    PVChangeCount(const PVChangeCount&) {}
    PVChangeCount& operator=(const PVChangeCount&) {
        Advance();
        return *this;
    }
    void Advance() { ++m_count; }
    uint64_t Get() const { return m_count; }

private:
    uint64_t m_count = 0;
};

class CPVTransferInfo {
public:
    // The texts, by the order in which they are kept.
    enum Field : uint8_t {
        kUrl,
        kFile,
        kDestination,
        kMaxFileSize,
        kPassword,
        kDescription,
        kId,
        kExtraInfo,
        kRecipients,
        kFields
    };

    CPVTransferInfo() = default;
    // Note the argument order, which differs from the order of the fields.
    CPVTransferInfo(const wxString& url, const wxString& file, const wxString& destination,
                    const wxString& maxFileSize, const wxString& id, const wxString& extraInfo,
                    const wxString& description, const wxString& password, const wxString& recipients);

    wxString GetUrl() const { return m_texts.Wide(kUrl); }
    wxString GetFile() const { return m_texts.Wide(kFile); }
    wxString GetDestination() const { return m_texts.Wide(kDestination); }
    wxString GetMaxFileSize() const { return m_texts.Wide(kMaxFileSize); }
    wxString GetPassword() const { return m_texts.Wide(kPassword); }
    wxString GetDescription() const { return m_texts.Wide(kDescription); }
    wxString GetId() const { return m_texts.Wide(kId); }
    wxString GetExtraInfo() const { return m_texts.Wide(kExtraInfo); }
    wxString GetRecipients() const { return m_texts.Wide(kRecipients); }
    // A text as it is kept (UTF-8), read without making it wide.
    std::string_view Utf8(Field field) const { return m_texts.Utf8(field); }
    bool Is(Field field, const wxString& text) const { return m_texts.Equals(field, text); }
    bool IsEmpty(Field field) const { return m_texts.IsEmpty(field); }

    void SetUrl(const wxString& url) { Changed(kUrl, url); }
    void SetFile(const wxString& file) { Changed(kFile, file); }
    void SetDestination(const wxString& destination) { Changed(kDestination, destination); }
    void SetPassword(const wxString& password) { Changed(kPassword, password); }
    void SetRecipients(const wxString& recipients) { Changed(kRecipients, recipients); }

    // Advances at every change of the texts: a copy made of them (the saved
    // queue keeps one per row) is current while this is what it was.
    uint64_t GetChanges() const { return m_changes.Get(); }

private:
    void Changed(Field field, const wxString& value) {
        m_texts.Set(field, value);
        m_changes.Advance();
    }

    // The nine texts in one block of UTF-8.
    PVUtf8Texts<kFields> m_texts;
    PVChangeCount m_changes;
};
