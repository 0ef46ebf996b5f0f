#pragma once

// The transfer's side of the events that concern it, without a window: a
// worker's end (upload, download part), the download and upload information
// replies, progress, and a finished join. The application and the console
// program both hand their events to these functions after checking that the
// transfer is still theirs. The reply records are read here, in one place.

class CPVAPIEvent;
class CPVFileTransfer;

// A worker of the transfer ended (its result event). Answers true when the
// event was one of the transfer's calls.
bool ApplyTransferResult(CPVFileTransfer& transfer, CPVAPIEvent& event);
// A progress event of one of the transfer's workers. `top` is the top-level
// transfer whose row shows it: a folder's figures follow its children's.
void ApplyTransferProgress(CPVFileTransfer& top, CPVFileTransfer& transfer, const CPVAPIEvent& event);
// The join of the transfer's parts ended.
void ApplyJoinResult(CPVFileTransfer& transfer, const CPVAPIEvent& event);
// A reply that carries a folder transfer (folders.getInfo, folders.getContents,
// folders.getShared, folders.create) for the event's transfer, which lies in
// the tree of the top-level transfer `top`; afterwards the setup of the whole
// tree goes on from the top. A failed request errors the transfer it was for.
// Answers true when the event was such a reply for this tree.
bool ApplyFolderResult(CPVFileTransfer& top, CPVAPIEvent& event);
