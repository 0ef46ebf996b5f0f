// The folders show the layers: a file includes headers of its own folder, of
// its own subsystem (a window may include its model, not the other way) and
// of the layers below it; never of a sibling window subsystem nor of a layer
// above. Headers are named without a folder, so each name is looked up among
// the program's own headers; a name found in two folders is a finding too.
// The layers are the build's own table (cmake/layers.txt), which also drives
// the link and sibling checks.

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
    std::string folder;
    int rank = 0;           // higher is above; equal ranks of other subsystems are siblings
    std::string subsystem;  // the folders of one subsystem may include each other
    bool model = false;     // a model includes nothing of its subsystem's windows
};

using Layers = std::vector<Layer>;

// The tree's map as the build reads it: one row a line (folder, rank,
// subsystem, core|model|window, target), "#" starting a comment. A line that
// is not a row is a finding of its own, so a broken table cannot pass.
Layers ReadLayers(const fs::path& table, std::vector<std::string>& found) {
    std::ifstream in(table);
    if (!in) {
        found.push_back(table.string() + ": the table of layers cannot be read");
    }
    static const std::regex row(R"re(^\s*(\S+)\s+([0-9]+)\s+(\S+)\s+(core|model|window)\s+(\S+)\s*$)re");
    Layers layers;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string content = line.substr(0, line.find('#'));
        std::smatch match;
        if (content.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        if (!std::regex_match(content, match, row)) {
            found.push_back(table.string() + ":" + std::to_string(number) + ": not a layer: " + line);
            continue;
        }
        layers.push_back(
            {match[1].str(), std::stoi(match[2].str()), match[3].str(), match[4].str() == "model"});
    }
    return layers;
}

const char* const kScannedTrees[] = {"libparcelvia", "platform", "src"};

bool IsSource(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".cpp" || extension == ".h";
}

bool IsHeader(const fs::path& path) {
    return path.extension() == ".h";
}

const Layer* LayerOf(const Layers& layers, const std::string& folder) {
    for (const Layer& layer : layers) {
        if (folder == layer.folder) {
            return &layer;
        }
    }
    return nullptr;
}

// Why an include from one folder into another breaks the layers; empty when
// it does not.
std::string Breach(const Layer& from, const Layer& to) {
    if (from.subsystem == to.subsystem) {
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

// Every include of the tree at `root` that breaks the layers of `table`.
std::vector<std::string> LayerFindings(const fs::path& root, const fs::path& table) {
    std::vector<std::string> found;
    const Layers layers = ReadLayers(table, found);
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
    std::set<std::string> unplaced;
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const fs::path& source : sources) {
        const std::string folder = source.parent_path().string();
        const Layer* from = LayerOf(layers, folder);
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
            const Layer* to = LayerOf(layers, target);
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
    const std::vector<std::string> found = LayerFindings(PV_SOURCE_ROOT, PV_LAYER_TABLE);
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
    const std::vector<std::string> found = LayerFindings(tree.Path(), PV_LAYER_TABLE);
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
        IncludeCase{"state_to_the_core", "src/appstate/PVA.cpp", "src/app/PVB.h", ""},
        IncludeCase{"core_to_the_engine", "src/app/PVA.h", "src/transfers/PVB.h", "includes a layer above"},
        IncludeCase{"core_to_the_state", "src/app/PVA.h", "src/appstate/PVB.h", "includes a layer above"},
        IncludeCase{"engine_to_the_state", "src/transfers/PVA.cpp", "src/appstate/PVB.h",
                    "includes a sibling"},
        IncludeCase{"engine_to_the_session", "src/transfers/PVA.cpp", "src/session/PVB.h",
                    "includes a layer above"},
        IncludeCase{"session_to_a_window", "src/session/PVA.cpp", "src/mainwindow/PVB.h",
                    "includes a layer above"},
        IncludeCase{"model_to_its_windows", "src/mainwindow/model/PVA.cpp", "src/mainwindow/PVB.h",
                    "a model includes its windows"},
        IncludeCase{"unplaced_folder", "src/extras/PVA.cpp", "src/app/PVB.h", "a folder without a layer"}),
    [](const ::testing::TestParamInfo<IncludeCase>& info) { return std::string(info.param.name); });

// The table decides: a tree of three folders against a table of its own, one
// of them missing from it, with a breach of each kind.
TEST(IncludeLayers, FindBreachesOfTheTableHandedIn) {
    pvtest::TempDir tree;
    const std::string table = tree.Write("layers.txt",
                                         "# folder  rank  subsystem  kind  target\n"
                                         "src/low        0  low   core    low\n"
                                         "src/high       1  high  window  high  # on top\n"
                                         "src/high/model 1  high  model   highmodel\n");
    tree.Write("src/low/PVLow.h", "#pragma once\n#include \"PVHigh.h\"\n");
    tree.Write("src/high/PVHigh.h", "#pragma once\n#include \"PVLow.h\"\n#include \"PVHighModel.h\"\n");
    tree.Write("src/high/model/PVHighModel.h", "#pragma once\n#include \"PVHigh.h\"\n");
    tree.Write("src/stray/PVStray.cpp", "#include \"PVLow.h\"\n");
    const std::vector<std::string> found = LayerFindings(tree.Path(), table);
    const std::string listing = Listing(found);
    EXPECT_NE(listing.find("src/low/PVLow.h:2: includes a layer above (src/high)"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("src/high/model/PVHighModel.h:2: a model includes its windows (src/high)"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find("src/stray: a folder without a layer"), std::string::npos) << listing;
    EXPECT_EQ(found.size(), 3u) << listing;
}

TEST(IncludeLayers, ABrokenTableIsAFinding) {
    pvtest::TempDir tree;
    const std::string table =
        tree.Write("layers.txt", "src/app 1 app core pvappcore\nsrc/extras one extras\n");
    const std::vector<std::string> found = LayerFindings(tree.Path(), table);
    ASSERT_EQ(found.size(), 1u) << Listing(found);
    EXPECT_NE(found.front().find("layers.txt:2: not a layer: src/extras one extras"), std::string::npos)
        << found.front();
    EXPECT_FALSE(LayerFindings(tree.Path(), tree / "missing.txt").empty());
}
