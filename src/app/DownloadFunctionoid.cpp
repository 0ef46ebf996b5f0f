#include "DownloadFunctionoid.h"

#include <wx/crt.h>

#include <cerrno>

#include "PVAPIThread.h"
#include "PVMiscFunctions.h"
#include "PVPartFile.h"

namespace {
constexpr size_t kWriteBuffer = 1 << 20;
}  // namespace

CDownloadFunctionoid::CDownloadFunctionoid(const std::string& session, const wxString& destination,
                                           const wxString& url, bool append, libpvapi::ByteRange range,
                                           CPVFileTransfer* target)
    : CAPIFunctionoid(session),
      m_url(get_stdstring(url)),
      m_path(get_stdstring(destination)),
      m_buffer(kWriteBuffer),
      m_file(OpenPartStream(destination, append ? "ab" : "wb")),
      m_open_error(m_file ? 0 : errno),
      m_destination(destination),
      m_append(append),
      m_range(range) {
    SetTarget(target);
    if (m_file) {
        std::setvbuf(m_file.get(), m_buffer.data(), _IOFBF, m_buffer.size());
    }
}

wxString CDownloadFunctionoid::OpenFailure() const {
    return m_file ? wxString() : PartFileError(m_destination, m_open_error);
}

libpvapi::ResultInfo CDownloadFunctionoid::operator()(libpvapi::ServiceAPI& api) {
    // Why it could not be opened went to the debug log when the call was
    // made; a link at its name is refused in the text itself.
    std::string message =
        "Can't open destination file for download.\nCheck that the destination folder "
        "exists and you have proper permisions to access it, and try again";
    if (m_open_error == ELOOP) {
        message += "\n" + std::string(PartFileError(m_destination, m_open_error).utf8_str());
    }
    libpvapi::ResultInfo result(-1, libpvapi::LIBPVAPI_ERR_FILE, message);
    if (m_file) {
        // The path names the file in a failure to write it.
        result = api.DownloadFile(m_session, m_path, m_url, m_append, m_range, TransferProgressCallback,
                                  m_target, std::string(), m_file.get(), false);
        std::fflush(m_file.get());
        m_file.reset();
    }
    return result;
}
