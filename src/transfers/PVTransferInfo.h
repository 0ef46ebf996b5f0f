#pragma once

// The nine texts that travel with a transfer into its service requests and
// into the saved queue.

#include <wx/string.h>

#include <cstdint>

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
    CPVTransferInfo() = default;
    // Note the argument order, which differs from the order of the fields.
    CPVTransferInfo(const wxString& url, const wxString& file, const wxString& destination,
                    const wxString& maxFileSize, const wxString& id, const wxString& extraInfo,
                    const wxString& description, const wxString& password, const wxString& recipients);

    const wxString& GetUrl() const { return m_url; }
    const wxString& GetFile() const { return m_file; }
    const wxString& GetDestination() const { return m_destination; }
    const wxString& GetMaxFileSize() const { return m_maxFileSize; }
    const wxString& GetPassword() const { return m_password; }
    const wxString& GetDescription() const { return m_description; }
    const wxString& GetId() const { return m_id; }
    const wxString& GetExtraInfo() const { return m_extraInfo; }
    const wxString& GetRecipients() const { return m_recipients; }

    void SetUrl(const wxString& url) { Changed(m_url, url); }
    void SetFile(const wxString& file) { Changed(m_file, file); }
    void SetDestination(const wxString& destination) { Changed(m_destination, destination); }
    void SetPassword(const wxString& password) { Changed(m_password, password); }
    void SetRecipients(const wxString& recipients) { Changed(m_recipients, recipients); }

    // Advances at every change of the texts: a copy made of them (the saved
    // queue keeps one per row) is current while this is what it was.
    uint64_t GetChanges() const { return m_changes.Get(); }

private:
    void Changed(wxString& text, const wxString& value) {
        text = value;
        m_changes.Advance();
    }

    wxString m_url;
    wxString m_file;
    wxString m_destination;
    wxString m_maxFileSize;
    wxString m_password;
    wxString m_description;
    wxString m_id;
    wxString m_extraInfo;
    wxString m_recipients;
    PVChangeCount m_changes;
};
