// Stored passwords: protected with the user's key, revealed back, and refused
// (nothing written) when the key cannot be used.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/fileconf.h>
#include <wx/memconf.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "EnvironmentGuard.h"
#include "PVProtectedPassword.h"

namespace {

// Points the per-user configuration folder (and with it the key file) at a
// private folder for the life of the object.
class PrivateConfigHome {
public:
    PrivateConfigHome() : m_environment("XDG_CONFIG_HOME", m_folder.Path()) {}
    std::string KeyFile() const { return m_folder.File("Parcelvia Trovel/secret.key"); }
    const TempFolder& Folder() const { return m_folder; }

private:
    // Declared before the guard because members are built in order: the folder must exist before
    // its path goes into XDG_CONFIG_HOME. Destruction runs the other way, so the guard goes before
    // the folder.
    TempFolder m_folder;
    pvtest::EnvironmentGuard m_environment;
};

TEST(ProtectedPasswordTest, StoresNoClearTextAndRevealsItBack) {
    PrivateConfigHome home;
    wxMemoryConfig config;
    // The second password mixes a separator, a space, a non-ASCII letter, a backslash and $HOME,
    // so the round trip also covers text that a config store might alter.
    for (const wxString& password :
         {wxString("s3cret"), wxString::FromUTF8("p:a@ss w\xc3\xb6rd|$HOME\\$x")}) {
        SCOPED_TRACE(std::string(password.utf8_str()));
        wxString error;
        ASSERT_TRUE(WriteProtectedPassword(config, "ProxyPasswd", password, &error)) << error;
        // The leading slash reads from the root whatever the config's current path. wxConfig by
        // default expands $NAME in values it reads, so a dollar sign in the stored form could come
        // back changed.
        const wxString stored = config.Read("/ProxyPasswd", wxString());
        EXPECT_EQ(stored.find(password), wxString::npos);
        EXPECT_EQ(stored.find("|"), wxString::npos);
        EXPECT_EQ(stored.find("$"), wxString::npos);
        EXPECT_EQ(ReadProtectedPassword(config, "ProxyPasswd"), password);
    }
    // The home started empty, so the key file was made as a side effect of the writes above,
    // readable and writable by its owner alone.
    EXPECT_EQ(FileMode(home.KeyFile()), 0600);
}

TEST(ProtectedPasswordTest, AnEmptyPasswordIsStoredEmpty) {
    PrivateConfigHome home;
    wxMemoryConfig config;
    ASSERT_TRUE(WriteProtectedPassword(config, "UserPassword", wxString()));
    // The default "unset" tells a missing entry from one stored as empty text.
    EXPECT_EQ(config.Read("/UserPassword", "unset"), "");
    EXPECT_EQ(ReadProtectedPassword(config, "UserPassword"), "");
}

TEST(ProtectedPasswordTest, AnUnusableKeyRefusesAndWritesNothing) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; each gets
        // the home to damage as its argument.
        void (*spoil)(const PrivateConfigHome&);
    };
    const Case cases[] = {
        {"key file open to others",
         [](const PrivateConfigHome& home) {
             mkdir(home.Folder().File("Parcelvia Trovel").c_str(), 0700);
             WriteWholeFile(home.KeyFile(), std::string(32, 'k'));
             // Group and others may now read the file, so the mode is what this case spoils.
             chmod(home.KeyFile().c_str(), 0644);
         }},
        {"key file too short",
         [](const PrivateConfigHome& home) {
             mkdir(home.Folder().File("Parcelvia Trovel").c_str(), 0700);
             WriteWholeFile(home.KeyFile(), "short");
             // The mode is right here, which leaves the five-byte length as the reason for
             // refusal.
             chmod(home.KeyFile().c_str(), 0600);
         }},
        {"key folder not writable",
         [](const PrivateConfigHome& home) { mkdir(home.Folder().File("Parcelvia Trovel").c_str(), 0500); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (geteuid() == 0 && std::string(c.name) == "key folder not writable") {
            continue;  // the superuser writes anywhere
        }
        // Built anew for each case, so a key or folder from the case before cannot affect this
        // one; it must be spoiled before the first write looks for a key.
        PrivateConfigHome home;
        c.spoil(home);
        wxMemoryConfig config;
        // Written directly, without protection, so that a failed write which cleared or replaced
        // the entry would show up below.
        config.Write("/UserPassword", "old stored value");
        wxString error;
        EXPECT_FALSE(WriteProtectedPassword(config, "UserPassword", "new password", &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("new password"), wxString::npos);
        EXPECT_EQ(config.Read("/UserPassword", wxString()), "old stored value");
        // Gives the owner write access back after the 0500 case, before the home is destroyed at
        // the end of this pass.
        chmod(home.Folder().File("Parcelvia Trovel").c_str(), 0700);
    }
}

TEST(ProtectedPasswordTest, AValueThatDoesNotDecryptReadsEmptyAndIsNamedNotShown) {
    PrivateConfigHome home;
    wxMemoryConfig config;
    ASSERT_TRUE(WriteProtectedPassword(config, "UserPassword", "x"));  // makes the key
    // Overwrites the entry behind the protection's back while the key stays usable, so the empty
    // result comes from the value and not from a missing key.
    config.Write("/UserPassword", "clear-text-secret");
    std::vector<std::string> lines;
    EXPECT_EQ(ReadProtectedPassword(config, "UserPassword",
                                    [&lines](const std::string& line) { lines.push_back(line); }),
              "");
    // An assertion, not an expectation, because lines[0] below needs an element.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("UserPassword"), std::string::npos);
    EXPECT_EQ(lines[0].find("clear-text-secret"), std::string::npos);
}

}  // namespace
