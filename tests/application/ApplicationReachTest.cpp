// Only the application's own folder knows the application object: every
// window, and the app core below them, is handed the services it uses. A file
// elsewhere that looks the application up again fails here, with its name and
// line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// The folders of the program's own sources; tests have application objects
// of their own.
const char* const kSourceFolders[] = {"src", "platform", "keywright", "launcher", "libparcelvia", "tools"};

bool IsSource(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".cpp" || extension == ".h";
}

bool IsInsideApplicationFolder(const fs::path& relative) {
    auto part = relative.begin();
    return part != relative.end() && *part == "src" && ++part != relative.end() && *part == "application";
}

// The code of a line, without what follows "//".
std::string CodeOf(const std::string& line) {
    const std::string::size_type comment = line.find("//");
    return comment == std::string::npos ? line : line.substr(0, comment);
}

std::vector<std::string> ReachesOfTheApplication(const fs::path& root) {
    static const std::regex reach(R"(\bwxGetApp\s*\(|\bwxTheApp\b|\bCPVTrovel\b)");
    std::vector<std::string> found;
    for (const char* folder : kSourceFolders) {
        if (!fs::is_directory(root / folder)) {
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path relative = fs::relative(entry.path(), root);
            if (!entry.is_regular_file() || !IsSource(entry.path()) || IsInsideApplicationFolder(relative)) {
                continue;
            }
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                if (std::regex_search(CodeOf(line), reach)) {
                    found.push_back(relative.string() + ":" + std::to_string(number) + ": " + line);
                }
            }
        }
    }
    return found;
}

}  // namespace

TEST(ApplicationReach, NoFileOutsideTheApplicationFolderLooksTheApplicationUp) {
    const std::vector<std::string> found = ReachesOfTheApplication(PV_SOURCE_ROOT);
    std::string listing;
    for (const std::string& line : found) {
        listing += line + "\n";
    }
    EXPECT_TRUE(found.empty()) << listing;
}

// Where a look-up is found and where it is the application's own business.
struct ReachCase {
    const char* path;
    const char* line;
    bool found;
};

void PrintTo(const ReachCase& c, std::ostream* os) {
    *os << c.path << ": " << c.line;
}

class ApplicationReachPlaces : public ::testing::TestWithParam<ReachCase> {};

TEST_P(ApplicationReachPlaces, OnlyTheApplicationFolderMayLookTheApplicationUp) {
    const ReachCase& c = GetParam();
    pvtest::TempDir tree;
    tree.Write(c.path, std::string("int f() {\n") + c.line + "\n}\n");
    EXPECT_EQ(!ReachesOfTheApplication(tree.Path()).empty(), c.found) << c.path << ": " << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApplicationReachPlaces,
    ::testing::Values(ReachCase{"src/app/PVCore.cpp", "    return wxGetApp().Flag();", true},
                      ReachCase{"src/app/PVCore.h", "    CPVTrovel* app = nullptr;", true},
                      ReachCase{"src/transfers/PVEngine.cpp", "    wxTheApp->Yield();", true},
                      ReachCase{"src/browsers/PVPane.cpp", "    // wxGetApp() is not used here", false},
                      ReachCase{"src/application/PVTrovel.cpp", "    return wxGetApp().Flag();", false},
                      ReachCase{"src/applications/PVOther.cpp", "    return wxGetApp().Flag();", true},
                      ReachCase{"platform/Platform.cpp", "    wxTheApp->Yield();", true}));
