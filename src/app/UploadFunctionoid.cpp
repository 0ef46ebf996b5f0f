/*
 * Sends one file through the client library, reading from a handle opened at construction and
 * closed when the call returns. The object serves one call: a second finds no file and returns the
 * file error. The service's byte count is written to m_service_count during the upload.
 */
#include "UploadFunctionoid.h"

#include <wx/crt.h>

#include "PVAPIThread.h"
#include "PVMiscFunctions.h"
#include "PVNamedSteps.h"

// Folder and filename are joined as they are, so the folder must end with its separator. A failed
// open leaves m_file null and is reported only when the call runs.
CUploadFunctionoid::CUploadFunctionoid(const std::string& session, const wxString& url,
                                       const wxString& filename, const wxString& folder,
                                       const wxString& description, const wxString& password,
                                       const wxString& folderid, const wxString& email, bool notifyuploader,
                                       bool chunked, int64_t offset, int64_t length, CPVFileTransfer* target)
    : CAPIFunctionoid(session),
      m_url(get_stdstring(url)),
      m_filename(get_stdstring(filename)),
      m_folder(get_stdstring(folder)),
      m_description(get_stdstring(description)),
      m_password(get_stdstring(password)),
      m_folderid(get_stdstring(folderid)),
      m_email(get_stdstring(email)),
      m_file(wxFopen(folder + filename, "rbe")),
      m_notifyuploader(notifyuploader),
      m_chunked(chunked),
      m_offset(offset),
      m_length(length) {
    SetTarget(target);
}

libpvapi::ResultInfo CUploadFunctionoid::operator()(libpvapi::ServiceAPI& api) {
    libpvapi::UploadInfo info;
    info.url = m_url;
    // The result for a file that did not open; a real upload overwrites it.
    libpvapi::ResultInfo result(-1, libpvapi::LIBPVAPI_ERR_FILE,
                                "Can't open upload file.\nCheck that the file exists and you have proper "
                                "permisions to access this file, and try again");
    if (m_file) {
        result = api.UploadFile(m_session, m_filename, m_folder, m_description, m_password, m_folderid,
                                m_email, std::string(), m_notifyuploader, m_chunked, std::string(), m_offset,
                                m_length, 0, TransferProgressCallback, m_target, &info, m_file.get(),
                                m_ask_count_first, &m_service_count);
        // Closed whether or not the upload succeeded, without waiting for the object to be freed.
        m_file.reset();
        if (result.GetResult() == libpvapi::LIBPVAPI_OK && !result.GetID().empty()) {
            // Only the final reply names the file the service made.
            pvsteps::Reach(pvsteps::kUploadFinalReply);
        }
    }
    return result;
}
