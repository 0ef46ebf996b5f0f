#include "DownloadFunctionoid.h"

#include <wx/crt.h>

#include "PVAPIThread.h"
#include "PVMiscFunctions.h"

CDownloadFunctionoid::CDownloadFunctionoid(const std::string& session, const wxString& destination,
                                           const wxString& url, bool append, int64_t offset, int64_t length,
                                           CPVFileTransfer* target)
    : CAPIFunctionoid(session),
      m_url(get_stdstring(url)),
      m_file(wxFopen(destination, append ? "abe" : "wbe")),
      m_append(append),
      m_offset(offset),
      m_length(length) {
    SetTarget(target);
}

libpvapi::ByteRange CDownloadFunctionoid::RangeFor(int64_t offset, int64_t length) {
    if (length == 0) {
        return libpvapi::ByteRange::ToEnd(offset);
    }
    return libpvapi::ByteRange::Through(offset, offset + length);
}

libpvapi::ResultInfo CDownloadFunctionoid::operator()(libpvapi::ServiceAPI& api) {
    libpvapi::ResultInfo result(
        -1, libpvapi::LIBPVAPI_ERR_FILE,
        "Can't open destination file for download.\nCheck that the destination folder "
        "exists and you have proper permisions to access it, and try again");
    if (m_file) {
        result = api.DownloadFile(m_session, std::string(), m_url, m_append, RangeFor(m_offset, m_length),
                                  TransferProgressCallback, m_target, std::string(), m_file.get(), false);
        std::fflush(m_file.get());
        m_file.reset();
    }
    return result;
}
