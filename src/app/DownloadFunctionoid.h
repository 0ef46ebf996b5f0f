#pragma once

// The download of a file, or of one byte range of it, into a part file. The
// file is opened when the call is made, on the main thread: for appending when
// a part goes on from the bytes already there, else emptied; never through a
// symbolic link.

#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "APIFunctionoid.h"

class CDownloadFunctionoid : public CAPIFunctionoid {
public:
    // `range` is the bytes asked for, always explicit: a part of a file
    // names its last byte, and only ByteRange::Whole() or ToEnd() ask for
    // everything to the end of the file.
    CDownloadFunctionoid(const std::string& session, const wxString& destination, const wxString& url,
                         bool append, libpvapi::ByteRange range, CPVFileTransfer* target);

    libpvapi::ResultInfo operator()(libpvapi::ServiceAPI& api) override;
    int GetFunct() const override { return funct_download; }
    void ReleaseFile() override { m_file.reset(); }
    void FlushFile() override {
        if (m_file) {
            std::fflush(m_file.get());
        }
    }

    bool IsFileOpen() const { return m_file != nullptr; }
    // The destination and why it could not be opened; empty when it is open.
    wxString OpenFailure() const;
    const libpvapi::ByteRange& GetRange() const { return m_range; }

private:
    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };

    std::string m_url;
    std::string m_path;
    // The file's own buffer (declared first: it outlives the file). TLS
    // hands over at most 16 kB at a time; gathering them saves most of the
    // write calls of a large download.
    std::vector<char> m_buffer;
    std::unique_ptr<FILE, FileCloser> m_file;
    int m_open_error = 0;  // errno of a failed open
    wxString m_destination;
    bool m_append;
    libpvapi::ByteRange m_range;
};
