#include "PVTransferInfo.h"

CPVTransferInfo::CPVTransferInfo(const wxString& url, const wxString& file, const wxString& destination,
                                 const wxString& maxFileSize, const wxString& id, const wxString& extraInfo,
                                 const wxString& description, const wxString& password,
                                 const wxString& recipients)
    : m_url(url),
      m_file(file),
      m_destination(destination),
      m_maxFileSize(maxFileSize),
      m_password(password),
      m_description(description),
      m_id(id),
      m_extraInfo(extraInfo),
      m_recipients(recipients) {}
