// The folders show the layers: a file includes headers of its own folder, of
// its own subsystem (a window may include its model, not the other way) and
// of the layers below it; never of a sibling window subsystem nor of a layer
// above. Headers are named without a folder, so each name is looked up among
// the program's own headers; a name found in two folders is a finding too.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

struct Layer {
    const char* folder;
    int rank;               // higher is above; equal ranks of other subsystems are siblings
    const char* subsystem;  // the folders of one subsystem may include each other
    bool model;             // a model includes nothing of its subsystem's windows
};

// Bottom to top. A folder of the scanned trees that is missing here fails the
// test: a new folder takes its place among the layers.
const Layer kLayers[] = {
    {"libparcelvia/src", 0, "libparcelvia", false},
    {"platform", 0, "platform", false},
    {"src/app", 1, "app", false},
    {"src/transfers", 2, "transfers", false},
    {"src/session", 3, "session", false},
    {"src/widgets/model", 4, "widgets", true},
    {"src/widgets", 5, "widgets", false},
    {"src/transferlist", 6, "transferlist", false},
    {"src/browsers", 6, "browsers", false},
    {"src/preferences/model", 6, "preferences", true},
    {"src/preferences", 6, "preferences", false},
    {"src/mainwindow/model", 7, "mainwindow", true},
    {"src/mainwindow", 7, "mainwindow", false},
    {"src/application", 8, "application", false},
};

const char* const kScannedTrees[] = {"libparcelvia", "platform", "src"};

bool IsSource(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".cpp" || extension == ".h";
}

bool IsHeader(const fs::path& path) {
    return path.extension() == ".h";
}

const Layer* LayerOf(const std::string& folder) {
    for (const Layer& layer : kLayers) {
        if (folder == layer.folder) {
            return &layer;
        }
    }
    return nullptr;
}

// Why an include from one folder into another breaks the layers; empty when
// it does not.
std::string Breach(const Layer& from, const Layer& to) {
    if (std::string(from.subsystem) == to.subsystem) {
        return from.model && !to.model ? "a model includes its windows" : "";
    }
    if (to.rank > from.rank) {
        return "includes a layer above";
    }
    if (to.rank == from.rank) {
        return "includes a sibling";
    }
    return "";
}

std::vector<std::string> LayerFindings(const fs::path& root) {
    std::vector<fs::path> sources;
    std::map<std::string, std::set<std::string>> headerFolders;
    for (const char* tree : kScannedTrees) {
        if (!fs::is_directory(root / tree)) {
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(root / tree)) {
            if (!entry.is_regular_file() || !IsSource(entry.path())) {
                continue;
            }
            const fs::path relative = fs::relative(entry.path(), root);
            sources.push_back(relative);
            if (IsHeader(relative)) {
                headerFolders[relative.filename().string()].insert(relative.parent_path().string());
            }
        }
    }
    std::vector<std::string> found;
    std::set<std::string> unplaced;
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const fs::path& source : sources) {
        const std::string folder = source.parent_path().string();
        const Layer* from = LayerOf(folder);
        if (from == nullptr) {
            if (unplaced.insert(folder).second) {
                found.push_back(folder + ": a folder without a layer");
            }
            continue;
        }
        std::ifstream in(root / source);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include)) {
                continue;
            }
            const fs::path named(match[1].str());
            std::string target;
            if (fs::is_regular_file(root / folder / named)) {
                target = (fs::path(folder) / named).lexically_normal().parent_path().string();
            } else {
                const auto folders = headerFolders.find(named.filename().string());
                if (folders == headerFolders.end()) {
                    continue;  // the system's, the toolkit's or a generated header
                }
                if (folders->second.size() != 1) {
                    found.push_back(source.string() + ":" + std::to_string(number) + ": " + named.string() +
                                    " is found in more than one folder");
                    continue;
                }
                target = *folders->second.begin();
            }
            const Layer* to = LayerOf(target);
            if (target == folder || to == nullptr) {
                continue;  // its own folder; an unplaced folder is reported once above
            }
            const std::string breach = Breach(*from, *to);
            if (!breach.empty()) {
                found.push_back(source.string() + ":" + std::to_string(number) + ": " + breach + " (" +
                                target + "): " + line);
            }
        }
    }
    return found;
}

std::string Listing(const std::vector<std::string>& lines) {
    std::string listing;
    for (const std::string& line : lines) {
        listing += line + "\n";
    }
    return listing;
}

}  // namespace

TEST(IncludeLayers, NoFileIncludesASiblingOrALayerAbove) {
    const std::vector<std::string> found = LayerFindings(PV_SOURCE_ROOT);
    EXPECT_TRUE(found.empty()) << Listing(found);
}

// One include in a small tree of the program's folders.
struct IncludeCase {
    const char* name;
    const char* from;      // the including file
    const char* included;  // the header it names, made in its folder
    const char* finding;   // a part of the finding; empty when the include is allowed
};

void PrintTo(const IncludeCase& c, std::ostream* os) {
    *os << c.name;
}

class IncludeLayerCases : public ::testing::TestWithParam<IncludeCase> {};

TEST_P(IncludeLayerCases, FindOnlyIncludesAcrossOrUpTheLayers) {
    const IncludeCase& c = GetParam();
    pvtest::TempDir tree;
    const fs::path included(c.included);
    tree.Write(c.included, "#pragma once\n");
    tree.Write(c.from, "#include <wx/string.h>\n#include \"gtest.h\"\n#include \"" +
                           included.filename().string() + "\"\n");
    const std::vector<std::string> found = LayerFindings(tree.Path());
    if (*c.finding == '\0') {
        EXPECT_TRUE(found.empty()) << Listing(found);
    } else {
        ASSERT_EQ(found.size(), 1u) << Listing(found);
        EXPECT_NE(found.front().find(c.finding), std::string::npos) << found.front();
        EXPECT_NE(found.front().find(fs::path(c.from).parent_path().string()), std::string::npos)
            << found.front();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, IncludeLayerCases,
    ::testing::Values(
        IncludeCase{"own_folder", "src/browsers/PVA.cpp", "src/browsers/PVB.h", ""},
        IncludeCase{"down_to_the_engine", "src/transferlist/PVA.cpp", "src/transfers/PVB.h", ""},
        IncludeCase{"down_to_the_shared_model", "src/browsers/PVA.cpp", "src/widgets/model/PVB.h", ""},
        IncludeCase{"window_to_its_model", "src/preferences/PVA.cpp", "src/preferences/model/PVB.h", ""},
        IncludeCase{"main_window_to_a_subsystem", "src/mainwindow/PVA.cpp", "src/browsers/PVB.h", ""},
        IncludeCase{"application_to_anything", "src/application/PVA.cpp", "src/mainwindow/PVB.h", ""},
        IncludeCase{"session_to_the_engine", "src/session/PVA.cpp", "src/transfers/PVB.h", ""},
        IncludeCase{"window_to_the_session", "src/transferlist/PVA.cpp", "src/session/PVB.h", ""},
        IncludeCase{"list_to_browsers", "src/transferlist/PVA.cpp", "src/browsers/PVB.h",
                    "includes a sibling"},
        IncludeCase{"browsers_to_preferences", "src/browsers/PVA.cpp", "src/preferences/PVB.h",
                    "includes a sibling"},
        IncludeCase{"browsers_to_a_sibling_model", "src/browsers/PVA.cpp", "src/preferences/model/PVB.h",
                    "includes a sibling"},
        IncludeCase{"widgets_to_the_main_model", "src/widgets/PVA.cpp", "src/mainwindow/model/PVB.h",
                    "includes a layer above"},
        IncludeCase{"core_to_the_engine", "src/app/PVA.h", "src/transfers/PVB.h", "includes a layer above"},
        IncludeCase{"engine_to_the_session", "src/transfers/PVA.cpp", "src/session/PVB.h",
                    "includes a layer above"},
        IncludeCase{"session_to_a_window", "src/session/PVA.cpp", "src/mainwindow/PVB.h",
                    "includes a layer above"},
        IncludeCase{"model_to_its_windows", "src/mainwindow/model/PVA.cpp", "src/mainwindow/PVB.h",
                    "a model includes its windows"},
        IncludeCase{"unplaced_folder", "src/extras/PVA.cpp", "src/app/PVB.h", "a folder without a layer"}),
    [](const ::testing::TestParamInfo<IncludeCase>& info) { return std::string(info.param.name); });
