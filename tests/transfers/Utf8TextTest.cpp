// The transfers' texts kept in UTF-8: every wide text comes back exactly, the
// saved queue and the debug log get the toolkit's UTF-8 of it, a path is kept
// as wxFileName keeps it, and the one-block texts and the queue's tables keep
// every entry through changes.

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "PVFlatTable.h"
#include "PVUtf8Text.h"
#include "PVUtf8Writer.h"

namespace {

// The character under test stands between ASCII and U+00E9, which takes two bytes in UTF-8, so
// misjudging its length also spoils the text after it.
wxString With(wxUniChar::value_type c) {
    wxString text("ab|c%");
    text += wxUniChar(c);
    text += wxUniChar(0xE9);
    return text;
}

struct CharacterCase {
    // Also serves as the test's name suffix, so two cases must still differ once blanks have
    // turned into underscores.
    const char* what;
    wxUniChar::value_type c;
    bool hasUtf8;  // the toolkit has a UTF-8 form for it
};

class KeptText : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(KeptText, ComesBackExactlyAndWritesTheToolkitsUtf8) {
    const CharacterCase& c = GetParam();
    const wxString text = With(c.c);
    const PVUtf8Text kept(text);
    EXPECT_EQ(kept.Wide(), text);
    EXPECT_TRUE(kept == text);
    // Changes just the tested character. 'x' is the replacement unless the case itself is 'x',
    // since the two texts would then be the same.
    EXPECT_FALSE(kept == With(c.c == 'x' ? 'y' : 'x'));
    // The kept text is a true prefix of this one, so a comparison that stops at the end of the
    // kept bytes would fail here.
    EXPECT_FALSE(kept == text + "z");
    // Written from the kept form, plain and escaped, as from the wide text.
    std::string fromWide(64, '\0');
    std::string fromKept(64, '\0');
    // A writer is given a pointer and no size, so the buffer must be large enough beforehand. The
    // longest plain text here takes 5 + 4 + 2 = 11 bytes.
    PVUtf8Writer wide(&fromWide[0]);
    PVUtf8Writer narrow(&fromKept[0]);
    EXPECT_EQ(wide.Text(text), c.hasUtf8);
    EXPECT_EQ(narrow.TextFromKept(kept.Utf8()), c.hasUtf8);
    EXPECT_EQ(std::string(fromKept.data(), narrow.At()), std::string(fromWide.data(), wide.At()));
    if (c.hasUtf8) {
        // The two outputs were compared just above, so checking one of them against the toolkit
        // covers both.
        EXPECT_EQ(std::string(fromKept.data(), narrow.At()), text.utf8_string());
    } else {
        EXPECT_EQ(narrow.At(), fromKept.data());  // nothing written
    }
    // New writers start again at the front of the same buffers. Comparing only up to At() keeps
    // leftovers of the plain texts out of the result.
    PVUtf8Writer wideEscaped(&fromWide[0]);
    PVUtf8Writer narrowEscaped(&fromKept[0]);
    // The return values are compared with each other and not with hasUtf8, so this fixes agreement
    // between the two forms, not the outcome itself.
    EXPECT_EQ(wideEscaped.Escaped(text), narrowEscaped.EscapedFromKept(kept.Utf8()));
    EXPECT_EQ(std::string(fromKept.data(), narrowEscaped.At()),
              std::string(fromWide.data(), wideEscaped.At()));
}

// The values sit at the edges of the encoding lengths: 0x7FF is the last with two bytes, 0x10FFFF
// the last with four. Lone surrogates are expected to have a UTF-8 form. Values from 0x110000 up
// have none, yet Wide() must still return them unchanged.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, KeptText,
    ::testing::Values(
        CharacterCase{"ASCII", 0x41, true}, CharacterCase{"zero", 0, true},
        CharacterCase{"two bytes", 0x7FF, true}, CharacterCase{"three bytes", 0x20AC, true},
        CharacterCase{"lone high surrogate", 0xD800, true}, CharacterCase{"lone low surrogate", 0xDFFF, true},
        CharacterCase{"four bytes", 0x1F600, true}, CharacterCase{"last code point", 0x10FFFF, true},
        CharacterCase{"past the last", 0x110000, false}, CharacterCase{"five bytes", 0x3FFFFFF, false},
        CharacterCase{"six bytes", 0x7FFFFFFF, false},
        CharacterCase{"negative", static_cast<wxUniChar::value_type>(-1), false}),
    [](const auto& info) {
        // GoogleTest wants names of letters, digits and underscores, so "two bytes" becomes
        // "two_bytes".
        std::string name = info.param.what;
        for (char& ch : name) {
            // isalnum is undefined for negative values, which a plain char may hold, hence the
            // cast.
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

TEST(KeptTexts, SettingOneKeepsTheOthers) {
    PVUtf8Texts<4> texts;
    // The literal for the second text is split because the 'c' of "cond" is a hex digit and would
    // otherwise be read as part of the \xa9 escape.
    const wxString first("first"),
        second(wxString::FromUTF8("s\xc3\xa9"
                                  "cond")),
        third, fourth("4");
    texts.Assign({&first, &second, &third, &fourth});
    struct Step {
        size_t index;
        const char* utf8;
    };
    std::vector<wxString> expected = {first, second, third, fourth};
    // The steps empty a middle text, grow its neighbour, shrink the first, empty the last, then
    // refill texts that were empty, so entries move both ways around the ones that must stay.
    for (const Step step : {Step{1, ""}, Step{2, "a much longer third text"}, Step{0, "x"}, Step{3, ""},
                            Step{1, "back"}, Step{3, "last"}, Step{2, ""}}) {
        const wxString value = wxString::FromUTF8(step.utf8);
        texts.Set(step.index, value);
        expected[step.index] = value;
        // All four are checked after each step, because a change in length at one index can damage
        // the texts beside it.
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(texts.Wide(i), expected[i]) << "after setting " << step.index << ", text " << i;
            EXPECT_TRUE(texts.Equals(i, expected[i]));
            EXPECT_EQ(texts.IsEmpty(i), expected[i].empty());
        }
    }
}

// A path is kept as the toolkit's wxFileName keeps it: its full path and its
// last component are those wxFileName gives.
TEST(KeptPath, IsWhatWxFileNameMakesOfIt) {
    const char* const paths[] = {"/a/b/c.txt", "/a//b/c",
                                 "//a/b",      "/a/b/",
                                 "a/b",        "a",
                                 "",           "/",
                                 ".",          "..",
                                 "/a/..",      "/a/.b",
                                 "/a/b.",      "~/x",
                                 "a//",        "///",
                                 "/a/b/./c",   "../x",
                                 "/a/ b /c",   "/a\\b/c",
                                 "c:/x",       "/a/.hidden.txt",
                                 "/tmp/dir//", "/x/\xc3\xa9//y"};
    for (const char* path : paths) {
        const wxString wide = wxString::FromUTF8(path);
        const wxFileName name(wide);
        // Both objects start from the same wide text, and the expected values are asked of
        // wxFileName at run time, so the test follows whatever rules the linked toolkit has.
        const PVUtf8Path kept(wide);
        EXPECT_EQ(kept.GetFullPath(), name.GetFullPath()) << path;
        EXPECT_EQ(kept.GetFullName(), name.GetFullName()) << path;
    }
}

// The table against a standard multimap, through additions, lookups and
// removals that reuse and outgrow its slots.
TEST(FlatTable, HoldsWhatAMultimapHolds) {
    PVFlatTable<int> table;
    std::multimap<uintptr_t, int> model;
    // The fixed seed gives the same sequence in each run, so a step number in a failure message
    // can be reached again.
    std::mt19937 random(46);
    for (int step = 0; step < 20000; ++step) {
        // Few keys, so that keys repeat and removed slots are met.
        const uintptr_t key = 16 * (random() % 700) + 8;
        // With five values, the same key and value pair is often added more than once, so removal
        // must take one entry and leave its twins.
        const int value = static_cast<int>(random() % 5);
        switch (random() % 3) {
            case 0:
                table.Add(key, value);
                model.emplace(key, value);
                break;
            case 1: {
                const bool removed = table.Remove(key, [value](int v) { return v == value; });
                auto range = model.equal_range(key);
                auto found = range.first;
                while (found != range.second && found->second != value) {
                    ++found;
                }
                EXPECT_EQ(removed, found != range.second);
                if (found != range.second) {
                    // Erasing by iterator drops a single entry; erasing by key would drop every
                    // entry of that key and no longer match Remove.
                    model.erase(found);
                }
                break;
            }
            default: {
                // Multisets ignore the order in which entries of one key are met but still count
                // duplicates.
                std::multiset<int> held;
                table.Visit(key, [&held](int v) {
                    held.insert(v);
                    // Returning false lets the visit go on to the next entry of the key.
                    return false;
                });
                std::multiset<int> expected;
                for (auto [at, end] = model.equal_range(key); at != end; ++at) {
                    expected.insert(at->second);
                }
                EXPECT_EQ(held, expected) << "key " << key << " at step " << step;
                EXPECT_EQ(table.Find(key) != nullptr, !expected.empty());
            }
        }
        // An assertion that ends the test at the first difference, since all later steps would
        // fail as well.
        ASSERT_EQ(table.Size(), model.size());
    }
    table.Clear();
    EXPECT_TRUE(table.Empty());
    EXPECT_EQ(table.Find(8), nullptr);
    // Indexing an absent key creates its entry, which also shows that the table can be used again
    // after Clear.
    table[8] = 3;
    EXPECT_EQ(*table.Find(8), 3);
}

}  // namespace
