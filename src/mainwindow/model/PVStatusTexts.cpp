/*
 * Formats the transfer counts and remaining allowances into the status fields, then joins the two
 * summaries to the base title, so title and status line show the same figures within a tick.
 */
#include "PVStatusTexts.h"

#include <wx/intl.h>

#include "PVMiscFunctions.h"

wxString UploadsSummary(const PVTransferSummary& uploads) {
    return wxString::Format(_("Uploads: %i (%i completed, %i active at %.2fkB/s)"), uploads.files,
                            uploads.completed, uploads.active, static_cast<double>(uploads.speed));
}

wxString DownloadsSummary(const PVTransferSummary& downloads) {
    return wxString::Format(_("Downloads: %i (%i completed, %i active at %.2fkB/s)"), downloads.files,
                            downloads.completed, downloads.active, static_cast<double>(downloads.speed));
}

PVTickTexts MakeTickTexts(const wxString& baseTitle, const PVTransferSummary& uploads,
                          const PVTransferSummary& downloads, int64_t bandwidthLeft, int64_t diskspaceLeft) {
    PVTickTexts texts;
    // The array counts from 0, so fields[0] is status field 1.
    texts.fields[0] = UploadsSummary(uploads);
    texts.fields[1] = DownloadsSummary(downloads);
    texts.fields[2] = BandwidthLeftText(bandwidthLeft);
    texts.fields[3] = DiskspaceLeftText(diskspaceLeft);
    // The fields must be filled first. An upload part reads, for example, "Uploads: 3 (1
    // completed, 2 active at 12.50kB/s)".
    texts.title = baseTitle + " | " + texts.fields[0] + " | " + texts.fields[1];
    return texts;
}
