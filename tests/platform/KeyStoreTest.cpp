/*
 * Drives a key store on disk through its transactions: Begin loads the tree under a lock, the test
 * edits that tree, Commit writes it back, and destroying the transaction lets the next writer in.
 * The fixture gives each test a registry folder of its own that does not exist until something is
 * written. The tests then look at the files themselves, by mode, inode and bytes, to see what a
 * commit did or left alone.
 */
#include "KeyStore.h"

#include "EnvironmentGuard.h"
#include "TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>

using pvplatform::KeyStore;
using pvplatform::KeyTree;
using pvplatform::KeyValue;
using pvplatform::ValueType;

namespace {

ino_t InodeOf(const std::string& path) {
    // A missing file gives 0, so callers can compare results without a separate error path.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

class KeyStoreTest : public ::testing::Test {
protected:
    // Must stay declared before m_store, whose initializer builds its path from this folder.
    pvtest::TempDir m_temp;
    KeyStore m_store{m_temp / "registry"};
};

TEST_F(KeyStoreTest, MissingStoreReadsEmptyAndIsCreatedPrivateOnFirstWrite) {
    KeyTree tree;
    // Reading before anything was written succeeds with an empty tree; a missing store is not an
    // error.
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
    // The key was created in lower case, so finding it in capitals also shows that stored names
    // are matched without regard to case.
    EXPECT_TRUE(tree.GetValue("PARCELVIA", "")->IsText("URL: Parcelvia Protocol"));
}

TEST_F(KeyStoreTest, UnchangedTreeIsNotRewritten) {
    {
        auto transaction = m_store.Begin(nullptr);
        transaction->Tree().CreateKey("a");
        ASSERT_TRUE(transaction->Commit(nullptr));
    }
    // A store replaced through a temporary file would normally get another inode, so an equal
    // inode backs up what Wrote() reports.
    const ino_t before = InodeOf(m_store.StorePath());
    auto transaction = m_store.Begin(nullptr);
    transaction->Tree().CreateKey("A");   // already there
    transaction->Tree().DeleteTree("b");  // never there
    ASSERT_TRUE(transaction->Commit(nullptr));
    EXPECT_FALSE(transaction->Wrote());
    EXPECT_EQ(InodeOf(m_store.StorePath()), before);
}

TEST_F(KeyStoreTest, DamagedStoreIsNeitherReadNorOverwritten) {
    // The header and the first key are valid and only the last line is not, so a reader that kept
    // what it had parsed so far would fail here.
    const std::string damaged = "PVKEYSTORE 1\nK ok\nnonsense\n";
    m_temp.Write("registry/keys", damaged);
    KeyTree tree;
    std::string error;
    EXPECT_FALSE(m_store.Read(&tree, &error));
    EXPECT_NE(error.find("keys"), std::string::npos);
    EXPECT_FALSE(m_store.Begin(&error));
    EXPECT_EQ(pvtest::ReadFileBytes(m_store.StorePath()), damaged);
}

TEST_F(KeyStoreTest, FailedWriteLeavesTheOldStoreAndSaysSo) {
    {
        auto transaction = m_store.Begin(nullptr);
        transaction->Tree().CreateKey("kept");
        ASSERT_TRUE(transaction->Commit(nullptr));
    }
    const std::string before = pvtest::ReadFileBytes(m_store.StorePath());
    // A folder where the temporary file would go makes the write fail.
    ASSERT_EQ(mkdir((m_store.StorePath() + ".tmp").c_str(), 0700), 0);
    auto transaction = m_store.Begin(nullptr);
    ASSERT_TRUE(transaction);
    // The tree has to differ from the stored one, or Commit would skip writing and the blocked
    // temporary file would not matter.
    transaction->Tree().DeleteTree("kept");
    std::string error;
    EXPECT_FALSE(transaction->Commit(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(pvtest::ReadFileBytes(m_store.StorePath()), before);
}

TEST_F(KeyStoreTest, ATransactionKeepsOtherWritersOutUntilItEnds) {
    auto transaction = m_store.Begin(nullptr);
    ASSERT_TRUE(transaction);
    // Another opening of the lock file stands for another process.
    const int other = open((m_store.Root() + "/lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // An flock lock belongs to one opening of a file, so this second descriptor conflicts even
    // within the same process. LOCK_NB makes the conflict return EWOULDBLOCK instead of hanging
    // the test.
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    transaction.reset();
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
}

TEST(KeyStoreRootTest, EnvironmentChoosesTheRootElseTheUsersDataFolder) {
    pvtest::EnvironmentGuard environment;
    environment.Set("PV_REGISTRY_ROOT", "/tmp/some/root");
    EXPECT_EQ(KeyStore::DefaultRoot(), "/tmp/some/root");
    // The override has to go first, since it wins over the data folder tested next.
    environment.Unset("PV_REGISTRY_ROOT");
    environment.Set("XDG_DATA_HOME", "/tmp/data");
    EXPECT_EQ(KeyStore::DefaultRoot(), "/tmp/data/Parcelvia Trovel/registry");
}
