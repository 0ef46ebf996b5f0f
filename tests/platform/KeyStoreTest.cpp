#include "KeyStore.h"

#include "TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

using pvplatform::KeyStore;
using pvplatform::KeyTree;
using pvplatform::KeyValue;
using pvplatform::ValueType;

namespace {

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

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
    EXPECT_EQ(tree.SubKeyNames("parcelvia"), (std::vector<std::string>{"DefaultIcon", "shell"}));
}

TEST(KeyTreeTest, ValuesNeedTheirKeyAndKeepTheirType) {
    KeyTree tree;
    EXPECT_FALSE(tree.SetValue("absent", "", KeyValue::Text("x")));
    EXPECT_EQ(tree.GetValue("absent", ""), nullptr);

    tree.CreateKey("k");
    ASSERT_TRUE(tree.SetValue("k", "", KeyValue::Text("default")));
    ASSERT_TRUE(tree.SetValue("k", "URL Protocol", KeyValue::Text("")));
    ASSERT_TRUE(tree.SetValue("k", "Count", KeyValue{ValueType::Dword, "7"}));
    ASSERT_NE(tree.GetValue("K", ""), nullptr);
    EXPECT_TRUE(tree.GetValue("k", "")->IsText("default"));
    EXPECT_TRUE(tree.GetValue("k", "url protocol")->IsText(""));
    EXPECT_FALSE(tree.GetValue("k", "count")->IsText("7"));
    EXPECT_EQ(tree.GetValue("k", "count")->type, ValueType::Dword);
    EXPECT_EQ(tree.GetValue("k", "missing"), nullptr);

    EXPECT_TRUE(tree.DeleteValue("k", "COUNT"));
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
    EXPECT_FALSE(tree.DeleteTree(""));
}

TEST(KeyTreeTest, SerializedTextReadsBackWithAwkwardNamesAndData) {
    KeyTree tree;
    const std::string key = "*\\shell\\Upload to Parcelvia\\command";
    tree.CreateKey(key);
    tree.SetValue(key, "", KeyValue::Text("\"/opt/a b\\c%%/launcher\" -addlink \"file://%1\""));
    tree.SetValue(key, "tab\tname", KeyValue::Text("line1\nline2\r\x01\x7f end\\"));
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
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(KeyTree::Parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " -> " << error;
    }
}

class KeyStoreTest : public ::testing::Test {
protected:
    pvtest::TempFolder m_temp;
    KeyStore m_store{m_temp / "registry"};
};

TEST_F(KeyStoreTest, MissingStoreReadsEmptyAndIsCreatedPrivateOnFirstWrite) {
    KeyTree tree;
    ASSERT_TRUE(m_store.Read(&tree, nullptr));
    EXPECT_TRUE(tree.SubKeyNames("").empty());

    auto transaction = m_store.Begin(nullptr);
    ASSERT_TRUE(transaction);
    transaction->Tree().CreateKey("parcelvia");
    transaction->Tree().SetValue("parcelvia", "", KeyValue::Text("URL: Parcelvia Protocol"));
    ASSERT_TRUE(transaction->Commit(nullptr));
    EXPECT_TRUE(transaction->Wrote());
    transaction.reset();

    struct stat info {};
    ASSERT_EQ(stat(m_store.Root().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(m_store.StorePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_TRUE(m_store.Read(&tree, nullptr));
    EXPECT_TRUE(tree.GetValue("PARCELVIA", "")->IsText("URL: Parcelvia Protocol"));
}

TEST_F(KeyStoreTest, UnchangedTreeIsNotRewritten) {
    {
        auto transaction = m_store.Begin(nullptr);
        transaction->Tree().CreateKey("a");
        ASSERT_TRUE(transaction->Commit(nullptr));
    }
    const ino_t before = InodeOf(m_store.StorePath());
    auto transaction = m_store.Begin(nullptr);
    transaction->Tree().CreateKey("A");   // already there
    transaction->Tree().DeleteTree("b");  // never there
    ASSERT_TRUE(transaction->Commit(nullptr));
    EXPECT_FALSE(transaction->Wrote());
    EXPECT_EQ(InodeOf(m_store.StorePath()), before);
}

TEST_F(KeyStoreTest, DamagedStoreIsNeitherReadNorOverwritten) {
    const std::string damaged = "PVKEYSTORE 1\nK ok\nnonsense\n";
    m_temp.Write("registry/keys", damaged);
    KeyTree tree;
    std::string error;
    EXPECT_FALSE(m_store.Read(&tree, &error));
    EXPECT_NE(error.find("keys"), std::string::npos);
    EXPECT_FALSE(m_store.Begin(&error));
    EXPECT_EQ(pvtest::ReadFile(m_store.StorePath()), damaged);
}

TEST_F(KeyStoreTest, FailedWriteLeavesTheOldStoreAndSaysSo) {
    {
        auto transaction = m_store.Begin(nullptr);
        transaction->Tree().CreateKey("kept");
        ASSERT_TRUE(transaction->Commit(nullptr));
    }
    const std::string before = pvtest::ReadFile(m_store.StorePath());
    // A folder where the temporary file would go makes the write fail.
    ASSERT_EQ(mkdir((m_store.StorePath() + ".tmp").c_str(), 0700), 0);
    auto transaction = m_store.Begin(nullptr);
    ASSERT_TRUE(transaction);
    transaction->Tree().DeleteTree("kept");
    std::string error;
    EXPECT_FALSE(transaction->Commit(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(pvtest::ReadFile(m_store.StorePath()), before);
}

TEST(KeyStoreRootTest, EnvironmentChoosesTheRootElseTheUsersDataFolder) {
    const char* saved = getenv("PV_REGISTRY_ROOT");
    const std::string savedValue = saved ? saved : "";
    const char* savedData = getenv("XDG_DATA_HOME");
    const std::string savedDataValue = savedData ? savedData : "";

    setenv("PV_REGISTRY_ROOT", "/tmp/some/root", 1);
    EXPECT_EQ(KeyStore::DefaultRoot(), "/tmp/some/root");
    unsetenv("PV_REGISTRY_ROOT");
    setenv("XDG_DATA_HOME", "/tmp/data", 1);
    EXPECT_EQ(KeyStore::DefaultRoot(), "/tmp/data/Parcelvia Trovel/registry");

    if (saved) {
        setenv("PV_REGISTRY_ROOT", savedValue.c_str(), 1);
    }
    if (savedData) {
        setenv("XDG_DATA_HOME", savedDataValue.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}
