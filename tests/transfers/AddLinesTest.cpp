// The forms of a line of a pending addition.

#include <gtest/gtest.h>

#include <string>

#include "PVAddLines.h"
#include "TempDir.h"

namespace {

const wxString kHost = "parcelvia.localhost";

bool HasPrefix(const wxString& text, const wxString& path, wxString& rest) {
    for (const wxString scheme : {"https://", "http://"}) {
        if (text.StartsWith(scheme + "www." + kHost + path, &rest)) {
            return true;
        }
    }
    return false;
}

TEST(AddLines, FormsTable) {
    pvtest::TempDir temp;
    const wxString file = wxString::FromUTF8(temp.Write("report.pdf", "r").c_str());
    const wxString folder = wxString::FromUTF8(temp.Path().c_str());
    PVAddLineTests tests;
    tests.siteHost = kHost;
    tests.isFileLink = [](const wxString& text, wxString& rest) { return HasPrefix(text, "/file/", rest); };
    tests.isFolderLink = [](const wxString& text, wxString& rest) {
        return HasPrefix(text, "/folder/", rest);
    };
    tests.fileExists = [file](const wxString& path) { return path == file; };
    tests.folderExists = [folder](const wxString& path) { return path == folder; };

    struct Case {
        wxString line;
        PVAddKind kind;
        wxString path;
        long row;
        wxString id;
        wxString name;
        bool shared;
    };
    const wxString site = "https://www." + kHost;
    const Case cases[] = {
        {"file://" + file, PVAddKind::UploadFile, file, -1, "", "", false},
        {"folder://" + folder, PVAddKind::UploadFolder, folder, -1, "", "", false},
        {"file://3", PVAddKind::UploadFile, "", 3, "", "", false},
        {file, PVAddKind::UploadFile, file, -1, "", "", false},
        {folder, PVAddKind::UploadFolder, folder, -1, "", "", false},
        {folder + "/missing.txt", PVAddKind::Unknown, "", -1, "", "", false},
        {site + "/file/abc123", PVAddKind::DownloadFile, "", -1, "abc123", "", false},
        {kHost + "/file/abc123", PVAddKind::DownloadFile, "", -1, "abc123", "", false},
        {"http://" + kHost + "/file/abcd1234", PVAddKind::DownloadFile, "", -1, "abcd1234", "", false},
        {"www." + kHost + "/pro/abc123", PVAddKind::DownloadFile, "", -1, "abc123", "", false},
        {kHost + "/pro/dl/abc123", PVAddKind::DownloadFile, "", -1, "abc123", "", false},
        {kHost + "/file/abc1234", PVAddKind::Unknown, "", -1, "", "", false},
        {site + "/file/abc1234", PVAddKind::Unknown, "", -1, "", "", false},
        {"see this: " + kHost + "/folder/f0ld3r", PVAddKind::DownloadFolder, "", -1, "f0ld3r", "", false},
        {site + "/file/abc123|Holiday photo.jpg", PVAddKind::DownloadFile, "", -1, "abc123",
         "Holiday photo.jpg", false},
        {site + "/file/abc123|../../x", PVAddKind::DownloadFile, "", -1, "abc123", "___.._x", false},
        {site + "/file/:abc123|", PVAddKind::DownloadFile, "", -1, "abc123", "", true},
        {site + "/file/ab\xc3\xa9"
                "123",
         PVAddKind::Unknown, "", -1, "", "", false},
        {"", PVAddKind::Unknown, "", -1, "", "", false},
        {"just words", PVAddKind::Unknown, "", -1, "", "", false},
    };
    for (const Case& c : cases) {
        const PVAddLine line = ClassifyAddLine(c.line, tests);
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_EQ(line.path, c.path) << c.line;
        EXPECT_EQ(line.browserRow, c.row) << c.line;
        EXPECT_EQ(line.id, c.id) << c.line;
        EXPECT_EQ(line.name, c.name) << c.line;
        EXPECT_EQ(line.shared, c.shared) << c.line;
    }
}

}  // namespace
