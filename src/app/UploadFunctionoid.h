#pragma once

// The upload of one local file (or its remaining bytes) to an upload address.
// The file is opened when the call is made, on the main thread.

#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "APIFunctionoid.h"

class CUploadFunctionoid : public CAPIFunctionoid {
public:
    CUploadFunctionoid(const std::string& session, const wxString& url, const wxString& filename,
                       const wxString& folder, const wxString& description, const wxString& password,
                       const wxString& folderid, const wxString& email, bool notifyuploader, bool chunked,
                       int64_t offset, int64_t length, CPVFileTransfer* target);

    libpvapi::ResultInfo operator()(libpvapi::ServiceAPI& api) override;
    bool IsDownload() const override { return false; }
    int GetFunct() const override { return funct_upload; }
    void ReleaseFile() override { m_file.reset(); }

    bool IsFileOpen() const { return m_file != nullptr; }
    // The address was used before: the service's count there is asked for
    // before anything is sent, also at offset 0.
    void AskCountFirst(bool ask) { m_ask_count_first = ask; }
    int64_t GetServiceCount() const override { return m_service_count; }

private:
    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };

    std::string m_url;
    std::string m_filename;
    std::string m_folder;
    std::string m_description;
    std::string m_password;
    std::string m_folderid;
    std::string m_email;
    std::unique_ptr<FILE, FileCloser> m_file;
    bool m_notifyuploader;
    bool m_chunked;
    int64_t m_offset;
    int64_t m_length;
    bool m_ask_count_first = false;
    int64_t m_service_count = -1;
};
