/*
 * Exercises the in-memory key tree without touching the disk. Paths are separated by backslashes
 * and names are matched ignoring case, while the spelling used at creation is kept. Values can be
 * set only on existing keys, with the empty name standing for a key's default value. The last two
 * tests turn a tree into text and back, and check that damaged text yields no tree but an error
 * naming the reason.
 */
#include "KeyTree.h"

#include <gtest/gtest.h>

using pvplatform::KeyTree;
using pvplatform::KeyValue;
using pvplatform::ValueType;

TEST(KeyTreeTest, KeysAreCreatedWithParentsAndFoundIgnoringCase) {
    KeyTree tree;
    tree.CreateKey("Parcelvia\\shell\\open\\command");
    EXPECT_TRUE(tree.HasKey("parcelvia"));
    EXPECT_TRUE(tree.HasKey("PARCELVIA\\Shell\\OPEN"));
    EXPECT_TRUE(tree.HasKey("parcelvia\\shell\\open\\command"));
    EXPECT_FALSE(tree.HasKey("parcelvia\\shell\\edit"));
    // The name keeps the case it was created with.
    EXPECT_EQ(tree.SubKeyNames(""), std::vector<std::string>{"Parcelvia"});
    tree.CreateKey("PARCELVIA\\DefaultIcon");
    // \"shell\" was created first, yet \"DefaultIcon\" comes first here: names are listed in
    // sorted order, not in order of creation. The new key also joined the existing \"Parcelvia\"
    // instead of starting a second one.
    EXPECT_EQ(tree.SubKeyNames("parcelvia"), (std::vector<std::string>{"DefaultIcon", "shell"}));
}

TEST(KeyTreeTest, ValuesNeedTheirKeyAndKeepTheirType) {
    KeyTree tree;
    EXPECT_FALSE(tree.SetValue("absent", "", KeyValue::Text("x")));
    EXPECT_EQ(tree.GetValue("absent", ""), nullptr);

    tree.CreateKey("k");
    ASSERT_TRUE(tree.SetValue("k", "", KeyValue::Text("default")));
    ASSERT_TRUE(tree.SetValue("k", "URL Protocol", KeyValue::Text("")));
    // The data of a Dword is held as text too, so \"7\" alone does not tell the types apart;
    // IsText is expected to be false below because the type differs.
    ASSERT_TRUE(tree.SetValue("k", "Count", KeyValue{ValueType::Dword, "7"}));
    ASSERT_NE(tree.GetValue("K", ""), nullptr);
    EXPECT_TRUE(tree.GetValue("k", "")->IsText("default"));
    EXPECT_TRUE(tree.GetValue("k", "url protocol")->IsText(""));
    EXPECT_FALSE(tree.GetValue("k", "count")->IsText("7"));
    EXPECT_EQ(tree.GetValue("k", "count")->type, ValueType::Dword);
    EXPECT_EQ(tree.GetValue("k", "missing"), nullptr);

    EXPECT_TRUE(tree.DeleteValue("k", "COUNT"));
    // The previous line already removed this value under another spelling, so there is nothing
    // left to delete.
    EXPECT_FALSE(tree.DeleteValue("k", "Count"));
}

TEST(KeyTreeTest, DeleteTreeRemovesEverythingBelowAndReportsAbsentKeys) {
    KeyTree tree;
    tree.CreateKey("a\\b\\c");
    tree.CreateKey("a\\d");
    tree.SetValue("a\\b\\c", "v", KeyValue::Text("1"));
    EXPECT_TRUE(tree.DeleteTree("A\\B"));
    EXPECT_FALSE(tree.HasKey("a\\b\\c"));
    EXPECT_TRUE(tree.HasKey("a\\d"));
    EXPECT_FALSE(tree.DeleteTree("a\\b"));
    EXPECT_FALSE(tree.DeleteTree("x\\y"));
    // The empty path means the root, as in SubKeyNames(\"\"), and deleting it is refused.
    EXPECT_FALSE(tree.DeleteTree(""));
}

TEST(KeyTreeTest, SerializedTextReadsBackWithAwkwardNamesAndData) {
    KeyTree tree;
    const std::string key = "*\\shell\\Upload to Parcelvia\\command";
    tree.CreateKey(key);
    tree.SetValue(key, "", KeyValue::Text("\"/opt/a b\\c%%/launcher\" -addlink \"file://%1\""));
    // In the stored text a tab separates fields and a newline ends a record, so both must be
    // escaped, as must the backslash, for this name and data to survive.
    tree.SetValue(key, "tab\tname", KeyValue::Text("line1\nline2\r\x01\x7f end\\"));
    // The explicit length keeps the data after the leading zero byte.
    tree.SetValue(key, "bin", KeyValue{ValueType::Binary, std::string("\0\xff\n", 3)});
    tree.SetValue(key, "utf8", KeyValue::Text("Größe \xe2\x82\xac"));

    std::string error;
    const auto parsed = KeyTree::Parse(tree.Serialize(), &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(*parsed, tree);
    EXPECT_EQ(parsed->GetValue(key, "bin")->data, std::string("\0\xff\n", 3));
    EXPECT_TRUE(parsed->GetValue(key, "tab\tname")->IsText("line1\nline2\r\x01\x7f end\\"));
}

TEST(KeyTreeTest, DamagedTextIsRefusedWithItsLine) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"something else\n", "not a key store"},
        {"PVKEYSTORE 1\nV x\tsz\ty\n", "value outside a key"},
        {"PVKEYSTORE 1\nK a\nV x\tsz\n", "bad value record"},
        {"PVKEYSTORE 1\nK a\nV x\tqword\t1\n", "bad value name or type"},
        {"PVKEYSTORE 1\nK a\\q\n", "bad key path"},
        {"PVKEYSTORE 1\nK a\nV x\tbinary\t0g\n", "bad value data"},
        {"PVKEYSTORE 1\nZ\n", "unknown record"},
    };
    // Each text breaks one rule. For example, \"V x\\tsz\" has only a name and a type where three
    // fields are needed, and \"0g\" is a pair with a character that is not a hex digit.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(KeyTree::Parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " -> " << error;
    }
}
