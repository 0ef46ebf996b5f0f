#pragma once

// How the transfer list shows its rows: the picture and the text colour of
// each row, and which transfer tools the rows enable. Window-free: the list
// window turns a picture index into its image list's picture and a colour
// kind into the colour the preferences chose; the rows' texts come from the
// queue.

class CPVFileTransfer;
class PVTransferQueue;

// What a row's text is painted with; the view turns it into a colour.
enum class PVRowColour { Download, SubDownload, Upload, SubUpload, Complete, Error };

// The state marks of the row images; image index = mark + 5 × base.
enum PVRowMark {
    kMarkOther = 0,
    kMarkDownloading = 1,
    kMarkUploading = 2,
    kMarkFinished = 3,
    kMarkError = 4
};
constexpr int kRowImageCount = 15;

// The transfer tools the rows enable.
struct PVToolStates {
    bool enqueue = false;
    bool start = false;
    bool pause = false;
    bool del = false;
};

class PVTransferRowLook {
public:
    explicit PVTransferRowLook(const PVTransferQueue& queue) : m_queue(queue) {}

    // The row's picture and colour (those of a download file for a row that
    // is not there).
    int ImageOf(long row) const;
    PVRowColour ColourOf(long row) const;
    // Delete while there are rows; start while one may start, pause while
    // one runs, neither while logged out.
    PVToolStates ToolStates(bool loggedIn) const;

    static int ImageIndexFor(const CPVFileTransfer& transfer);
    static PVRowColour ColourFor(const CPVFileTransfer& transfer);

private:
    const PVTransferQueue& m_queue;
};
