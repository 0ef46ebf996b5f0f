/*
 * Builds a transfer's block of texts from nine separate strings in one assignment.
 */
#include "PVTransferInfo.h"

CPVTransferInfo::CPVTransferInfo(const wxString& url, const wxString& file, const wxString& destination,
                                 const wxString& maxFileSize, const wxString& id, const wxString& extraInfo,
                                 const wxString& description, const wxString& password,
                                 const wxString& recipients) {
    // Listed in `Field` order: the password is fifth here but eighth among the arguments.
    m_texts.Assign(
        {&url, &file, &destination, &maxFileSize, &password, &description, &id, &extraInfo, &recipients});
}
