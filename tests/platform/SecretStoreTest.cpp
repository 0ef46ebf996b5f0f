/*
 * Tests how secrets are turned into storable text and back with a key kept in a private file.
 * Protect creates that file when it is missing, while Unprotect only reads it, so most tests
 * protect something first and then alter the text or the key file. Unprotect reports a failure
 * through its result and an error text; Reveal turns it into an empty string and one log line.
 */
#include "SecretStore.h"

#include "EnvironmentGuard.h"
#include "TempDir.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

using pvplatform::SecretStore;

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

}  // namespace

class SecretStoreTest : public ::testing::Test {
protected:
    // Declared before m_store because the key path is built from it. The folders in that path do
    // not exist yet, so Protect has to create them.
    pvtest::TempDir m_temp;
    SecretStore m_store{m_temp / "config/Parcelvia Trovel/secret.key"};
};

TEST_F(SecretStoreTest, SecretsComeBackUnchanged) {
    const std::string secrets[] = {
        "",
        "hunter2",
        "p\xc3\xa4ss \xe2\x82\xac \xf0\x9f\x94\x91",
        "with|bar and $HOME and %PATH% and \\",
        std::string(100000, 'x'),
        std::string("nul\0inside", 10),
    };
    for (const auto& secret : secrets) {
        std::string error;
        const auto stored = m_store.Protect(secret, &error);
        ASSERT_TRUE(stored) << error;
        EXPECT_EQ(stored->rfind("pvs1:", 0), 0u);
        // The stored text stays free of separators, dollar signs, backslashes and line ends,
        // whatever the secret contains.
        EXPECT_EQ(stored->find_first_of("|$\\\n"), std::string::npos);
        // An empty string is found at position 0 of any text, so the check would fail for the
        // empty secret.
        if (!secret.empty()) {
            EXPECT_EQ(stored->find(secret), std::string::npos);
        }
        EXPECT_EQ(m_store.Unprotect(*stored, &error), secret) << error;
    }
}

TEST_F(SecretStoreTest, EachProtectionUsesAFreshNonce) {
    // Two failed calls would compare equal as well, so this also needs both to succeed.
    EXPECT_NE(m_store.Protect("same", nullptr), m_store.Protect("same", nullptr));
}

TEST_F(SecretStoreTest, KeyFileIsCreatedPrivateAndSharedByLaterStores) {
    const auto stored = m_store.Protect("secret", nullptr);
    ASSERT_TRUE(stored);
    EXPECT_EQ(ModeOf(m_store.KeyFile()), 0600u);
    EXPECT_EQ(ModeOf(m_temp / "config/Parcelvia Trovel"), 0700u);
    EXPECT_EQ(std::filesystem::file_size(m_store.KeyFile()), 32u);
    // A second store on the same path has only the file to get the key from.
    const SecretStore later(m_store.KeyFile());
    EXPECT_EQ(later.Unprotect(*stored, nullptr), "secret");
}

TEST_F(SecretStoreTest, ChangedOrForeignTextReadsAsEmptyWithALogLineThatHidesIt) {
    const auto stored = m_store.Protect("secret", nullptr);
    ASSERT_TRUE(stored);
    std::string flipped = *stored;
    // Index 10 lies beyond the five characters of \"pvs1:\", so the body changes and the prefix
    // stays valid. Choosing between A and B makes sure that the character really differs.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    pvtest::TempDir otherUser;
    // Well formed, but made with another store's key, so only the key can give it away.
    const auto foreign = SecretStore(otherUser / "secret.key").Protect("secret", nullptr);
    ASSERT_TRUE(foreign);

    const std::string bad[] = {
        flipped, stored->substr(0, stored->size() - 4), "pvs1:", "pvs1:!!!!", "plaintext", *foreign};
    for (const auto& text : bad) {
        std::vector<std::string> lines;
        const std::string revealed = m_store.Reveal(
            text, "ProxyPassword", [&lines](const std::string& line) { lines.push_back(line); });
        EXPECT_EQ(revealed, "") << text;
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_NE(lines[0].find("ProxyPassword"), std::string::npos);
        // The log names the setting but must not repeat the stored text.
        EXPECT_EQ(lines[0].find(text), std::string::npos);
    }
}

TEST_F(SecretStoreTest, EmptyStoredTextIsAnEmptySecretWithoutComplaint) {
    int lines = 0;
    EXPECT_EQ(m_store.Reveal("", "Password", [&lines](const std::string&) { ++lines; }), "");
    EXPECT_EQ(lines, 0);
}

TEST_F(SecretStoreTest, KeyFilesOthersCouldReadOrSwapAreRefused) {
    const auto stored = m_store.Protect("secret", nullptr);
    ASSERT_TRUE(stored);
    const std::string key = m_store.KeyFile();

    ASSERT_EQ(chmod(key.c_str(), 0644), 0);
    std::string error;
    EXPECT_FALSE(m_store.Unprotect(*stored, &error));
    EXPECT_NE(error.find("other users"), std::string::npos) << error;
    EXPECT_FALSE(m_store.Protect("new", &error));
    // Restores the mode so that the next refusal is caused by the symlink and not by the
    // permissions.
    ASSERT_EQ(chmod(key.c_str(), 0600), 0);

    // A symlink in place of the key file is not followed.
    const std::string moved = m_temp / "elsewhere.key";
    ASSERT_EQ(rename(key.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(moved.c_str(), key.c_str()), 0);
    EXPECT_FALSE(m_store.Unprotect(*stored, &error));
    // Removes only the link. Otherwise the following write would go through it into the moved key.
    ASSERT_EQ(unlink(key.c_str()), 0);

    // A key file of the wrong size is not a key.
    m_temp.Write("config/Parcelvia Trovel/secret.key", "short");
    // The mode has to be private again so that the check of the size is reached.
    ASSERT_EQ(chmod(key.c_str(), 0600), 0);
    EXPECT_FALSE(m_store.Unprotect(*stored, &error));
    EXPECT_NE(error.find("does not hold a key"), std::string::npos) << error;
}

TEST_F(SecretStoreTest, ReadingNeverCreatesAKey) {
    std::string error;
    EXPECT_FALSE(m_store.Unprotect("pvs1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", &error));
    // A new key could not open existing text anyway, so a failed read leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(m_store.KeyFile()));
}

TEST(SecretStoreDefaultTest, KeyLivesInTheUsersConfigurationFolder) {
    const pvtest::EnvironmentGuard environment("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(SecretStore::DefaultKeyFile(), "/tmp/cfg/Parcelvia Trovel/secret.key");
}
