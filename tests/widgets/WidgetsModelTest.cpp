// What the window subsystems share without a window: the service's web pages
// and the files chosen for upload.

#include <gtest/gtest.h>
#include <wx/arrstr.h>

#include <string>

#include "PVChosenFiles.h"
#include "PVWebPages.h"
#include "WxText.h"

namespace {

// Blanks in the system text become underscores, not %20, while dots and the version number pass
// through unchanged.
TEST(WebPages, FeedbackAddressCarriesTheSystemWithUnderscores) {
    EXPECT_EQ(
        pvtest::Utf8(FeedbackPageAddress("https://www.localhost", "1.6.3", "Linux 6.1.0 x86_64 Debian 12")),
        "https://www.localhost/trovel_feedback.html?version=1.6.3&OS=Linux_6.1.0_x86_64_Debian_12");
    // Characters that would split the query or the path are percent-encoded: "&" becomes %26, "="
    // %3D and "/" %2F. The "ü" goes out as its two UTF-8 bytes, %C3%BC.
    EXPECT_EQ(
        pvtest::Utf8(FeedbackPageAddress("https://www.localhost", "1.6.3", pvtest::FromUtf8("A&B=C/ü"))),
        "https://www.localhost/trovel_feedback.html?version=1.6.3&OS=A%26B%3DC%2F%C3%BC");
    EXPECT_EQ(pvtest::Utf8(RegistrationPageAddress("https://www.localhost")),
              "https://www.localhost/register.html");
    EXPECT_EQ(pvtest::Utf8(PremiumServicesPageAddress("https://www.localhost")),
              "https://www.localhost/premium_services.html");
    EXPECT_EQ(pvtest::Utf8(QuestionsPageAddress("https://www.localhost")),
              "https://www.localhost/trovelfaq.html");
}

// The text is read by lines, so a path holding a line feed or carriage return is refused, while
// the paths around it are still taken in their order.
TEST(ChosenFiles, EachFileIsOneEntryFollowedByAnEmptyLine) {
    wxArrayString paths;
    paths.Add("/home/u/a.txt");
    paths.Add("/home/u/with\nline.txt");
    paths.Add(pvtest::FromUtf8("/home/u/ü b.pdf"));
    paths.Add("/home/u/cr\rname");
    const PVChosenFiles chosen = ChosenFilesText(paths);
    // Unlike the page addresses, the blank and the "ü" stay as they are here.
    EXPECT_EQ(pvtest::Utf8(chosen.text), "file:///home/u/a.txt\n\nfile:///home/u/ü b.pdf\n\n");
    ASSERT_EQ(chosen.refused.size(), 2u);
    EXPECT_NE(pvtest::Utf8(chosen.refused[0]).find("/home/u/with\\nline.txt"), std::string::npos)
        << pvtest::Utf8(chosen.refused[0]);
    EXPECT_NE(pvtest::Utf8(chosen.refused[1]).find("cr\\rname"), std::string::npos);
    // The refusal shows the break as a backslash and a letter, so the message itself stays on one
    // line.
    EXPECT_EQ(pvtest::Utf8(chosen.refused[0]).find('\n'), std::string::npos);
}

TEST(ChosenFiles, NothingChosenIsNoText) {
    EXPECT_TRUE(ChosenFilesText(wxArrayString()).text.empty());
}

}  // namespace
