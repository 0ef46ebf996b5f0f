// Only the application's own folder knows the application object: every
// window is handed the services it uses. A file elsewhere that looks the
// application up again fails here, with its name and line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folders of the program's own sources; tests have application objects
// of their own.
const char* const kSourceFolders[] = {"src", "platform", "keywright", "launcher", "libparcelvia", "tools"};

bool IsSource(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".cpp" || extension == ".h";
}

bool IsInsideAppFolder(const fs::path& relative) {
    auto part = relative.begin();
    return part != relative.end() && *part == "src" && ++part != relative.end() && *part == "app";
}

// The code of a line, without what follows "//".
std::string CodeOf(const std::string& line) {
    const std::string::size_type comment = line.find("//");
    return comment == std::string::npos ? line : line.substr(0, comment);
}

std::vector<std::string> ReachesOfTheApplication() {
    static const std::regex reach(R"(\bwxGetApp\s*\(|\bwxTheApp\b|\bCPVTrovel\b)");
    const fs::path root(PV_SOURCE_ROOT);
    std::vector<std::string> found;
    for (const char* folder : kSourceFolders) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path relative = fs::relative(entry.path(), root);
            if (!entry.is_regular_file() || !IsSource(entry.path()) || IsInsideAppFolder(relative)) {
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
    const std::vector<std::string> found = ReachesOfTheApplication();
    std::string listing;
    for (const std::string& line : found) {
        listing += line + "\n";
    }
    EXPECT_TRUE(found.empty()) << listing;
}
