/*
 * Turns a lower-case extension into a description and an icon index by searching a fixed table,
 * without asking the system. The plain source builds its record from the two free functions and
 * holds just the latest one. The reference it returns therefore shows new contents after the next
 * call, and a caller that needs two records at once must copy the first.
 */
#include "PVFileTypeSource.h"

#include <wx/intl.h>

#include <array>
#include <initializer_list>

namespace {

struct Group {
    int icon;
    std::initializer_list<const char*> extensions;
};

// Tested in this order; no extension is in two groups.
const std::array<Group, 8>& Groups() {
    static const std::array<Group, 8> groups{{
        {ftVideo,
         {"avi", "mpg", "mpeg", "ogm", "ram", "rm", "asf", "vob", "divx", "vivo", "mov", "wmv", "m2v", "swf",
          "qt", "mkv", "mp4"}},
        {ftDiscImage,
         {"cue", "bin", "iso", "ccd", "sub", "nrg", "img", "bwa", "bwi", "bws", "bwt", "mds", "mdf"}},
        {ftAudio, {"mpc", "aac", "ape", "mp3",  "mp2", "wav", "au",  "ogg", "wma", "rma", "mid",
                   "m4a", "m4b", "m4p", "flac", "mka", "shn", "tta", "wv",  "aif", "aiff"}},
        {ftImage,
         {"jpg", "jpeg", "bmp", "gif", "tiff", "png", "rle", "psp", "tga", "wmf", "xpm", "pcx", "psd", "xcf",
          "ico", "icns"}},
        {ftArchive, {"rar", "zip", "ace", "gz", "bz2", "tar", "arj", "lhz", "bz", "7z", "tgz"}},
        {ftProgram, {"exe", "com", "bat"}},
        {ftText, {"txt", "html", "htm", "doc", "ps", "sxw", "log", "xml", "text"}},
        {ftPDF, {"pdf"}},
    }};
    return groups;
}

}  // namespace

int ExtensionGroupIcon(const wxString& extension) {
    for (const Group& group : Groups()) {
        for (const char* listed : group.extensions) {
            // "jpg" matches here and gives ftImage, while "JPG" matches nothing and ends as ftAny.
            if (extension == listed) {
                return group.icon;
            }
        }
    }
    return ftAny;
}

wxString FallbackDescription(const wxString& extension) {
    return extension.Upper() + wxGetTranslation(" File");
}

const PVExtensionOSData& PVPlainFileTypes::GetDescriptionAndIcon(const wxString& extension) {
    if (extension.empty()) {
        m_last = {wxGetTranslation("File"), ftAny};
    } else {
        // "flac" gives "FLAC File" with ftAudio; an unlisted "xyz" gives "XYZ File" with ftAny, so
        // the icon is never left at -1.
        m_last = {FallbackDescription(extension), ExtensionGroupIcon(extension)};
    }
    return m_last;
}
