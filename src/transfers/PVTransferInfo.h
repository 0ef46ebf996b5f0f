#pragma once

// The nine texts that travel with a transfer into its service requests and
// into the saved queue.

#include <wx/string.h>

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

    void SetUrl(const wxString& url) { m_url = url; }
    void SetFile(const wxString& file) { m_file = file; }
    void SetDestination(const wxString& destination) { m_destination = destination; }
    void SetPassword(const wxString& password) { m_password = password; }
    void SetRecipients(const wxString& recipients) { m_recipients = recipients; }

private:
    wxString m_url;
    wxString m_file;
    wxString m_destination;
    wxString m_maxFileSize;
    wxString m_password;
    wxString m_description;
    wxString m_id;
    wxString m_extraInfo;
    wxString m_recipients;
};
