#pragma once

// The download of a file, or of one byte range of it, into a local file. The
// file is opened when the call is made, on the main thread: for appending when
// a part goes on from the bytes already there, else emptied.

#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "APIFunctionoid.h"

class CDownloadFunctionoid : public CAPIFunctionoid {
public:
    // A length of 0 asks for everything from the offset to the end of the file;
    // otherwise the bytes offset through offset + length.
    CDownloadFunctionoid(const std::string& session, const wxString& destination, const wxString& url,
                         bool append, int64_t offset, int64_t length, CPVFileTransfer* target);

    libpvapi::ResultInfo operator()(libpvapi::ServiceAPI& api) override;
    int GetFunct() const override { return funct_download; }
    void ReleaseFile() override { m_file.reset(); }

    bool IsFileOpen() const { return m_file != nullptr; }
    // The range asked of the library for an offset and a length.
    static libpvapi::ByteRange RangeFor(int64_t offset, int64_t length);

private:
    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };

    std::string m_url;
    std::unique_ptr<FILE, FileCloser> m_file;
    bool m_append;
    int64_t m_offset;
    int64_t m_length;
};
