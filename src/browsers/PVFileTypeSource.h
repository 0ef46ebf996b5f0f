#pragma once

// What a browser row needs to know about a file's extension: the text of its
// "Type" column and the index of its icon in the browsers' image list. The
// application's extension cache answers it; without one a plain source that
// knows only the built-in groups stands in.

#include <wx/string.h>

// One record per extension.
struct PVExtensionOSData {
    wxString description;
    int icon = -1;  // -1 while undetermined; never -1 once handed out
};

// The built-in pictures of the image list, in their order.
enum PVFileTypeIcon {
    ftWarning = 0,
    ftDriveFixed,
    ftDriveCDROM,
    ftDriveNetwork,
    ftDriveRemovable,
    ftFolder,
    ftFolderUp,
    ftFolderShared,
    ftFolderBusiness,
    ftFolderBusinessShared,
    ftVideo,
    ftAudio,
    ftArchive,
    ftDiscImage,
    ftImage,
    ftText,
    ftProgram,
    ftPDF,
    ftAny,
    ftBuiltInCount
};

// The icon of the first built-in group that lists the lower-case extension,
// or ftAny. Exact and case-sensitive.
int ExtensionGroupIcon(const wxString& extension);

// The description used when the system gives none: "TXT File" for "txt".
wxString FallbackDescription(const wxString& extension);

class PVFileTypeSource {
public:
    virtual ~PVFileTypeSource() = default;
    // The record of a lower-case extension without its dot; "" gives the
    // default record ("File", ftAny). The source keeps the record.
    virtual const PVExtensionOSData& GetDescriptionAndIcon(const wxString& extension) = 0;
};

// Built-in groups only, no system database and no image list.
class PVPlainFileTypes : public PVFileTypeSource {
public:
    const PVExtensionOSData& GetDescriptionAndIcon(const wxString& extension) override;

private:
    PVExtensionOSData m_last;
};
