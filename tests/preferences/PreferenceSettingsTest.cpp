// The five pages' settings without a window: loading, checking and saving
// against a real configuration file in a private home.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/fileconf.h>
#include <wx/filename.h>

#include <memory>
#include <string>
#include <vector>

#include "PVAccountSettings.h"
#include "PVConfigStore.h"
#include "PVConnectionsSettings.h"
#include "PVInterfaceSettings.h"
#include "PVPreferenceKeys.h"
#include "PVPreferencesWidth.h"
#include "PVProtectedPassword.h"
#include "PVSoundSettings.h"
#include "PVTransferSettings.h"
#include "PreferencesTestSupport.h"
#include "WxText.h"

namespace {

// This stands in for the user's documents folder when the transfer settings load. The tests don't
// create it: downloads use the current folder by default, and then the incoming folder is not
// required to exist.
const wxString kDocuments = "/home/someone/Documents";

// Each test gets its own home, configuration file and recording host, so nothing carries over
// between tests. A test usually loads the pages into plain structs, edits their fields as typed
// text, runs the checks, saves, and then reads the keys back with Stored. The configuration object
// is also installed as the global wxConfigBase, so code that asks wxWidgets for the current
// configuration sees the same keys.
class SettingsTest : public ::testing::Test {
protected:
    // mkdir creates a single level, so .config is made before the configuration folder, and both
    // exist before Reopen creates the configuration object.
    void SetUp() override {
        mkdir((m_home.Folder().Path() + "/.config").c_str(), 0700);
        mkdir(m_home.ConfigFolder().c_str(), 0700);
        Reopen();
    }
    // wxConfigBase::Set does not take ownership. The global pointer has to be cleared here,
    // because m_config is destroyed with the fixture and the pointer would otherwise dangle.
    void TearDown() override { wxConfigBase::Set(nullptr); }

    // Opens the file anew, as the next start of the program would.
    void Reopen() {
        wxConfigBase::Set(nullptr);
        // The new object reads the file before the assignment destroys the old one. It therefore
        // sees only what was flushed earlier, and a test that writes keys and reopens must go
        // through SaveAll or flush by itself.
        m_config = CreateConfigObject(wxString::FromUTF8(m_home.ConfigFile().c_str()));
        wxConfigBase::Set(m_config.get());
    }
    wxFileConfig& Config() { return *m_config; }
    // Reads the configuration object in memory, not the file on disk; call Reopen first to prove
    // that a value reached the file. The "<missing>" default keeps an absent key apart from one
    // stored as an empty string, and the leading slash makes the lookup independent of the current
    // config path.
    std::string Stored(const char* key) {
        return pvtest::Utf8(Config().Read(wxString("/") + key, "<missing>"));
    }

    // An aggregate filled by position, so the members must stay in the order of the initialisers
    // in LoadAll.
    struct Pages {
        PVConnectionsSettings connections;
        PVAccountSettings account;
        PVTransferSettings transfers;
        PVSoundSettings sound;
        PVInterfaceSettings interface;
    };
    Pages LoadAll() {
        return Pages{PVConnectionsSettings::Load(Config()), PVAccountSettings::Load(Config()),
                     PVTransferSettings::Load(Config(), m_host, kDocuments),
                     PVSoundSettings::Load(Config(), m_host.GetExecutableFolder()),
                     PVInterfaceSettings::Load(Config())};
    }
    // What OK does: every page checked, then every page saved and the file written.
    bool SaveAll(Pages& pages) {
        // The && chain stops at the first page that refuses, so later pages are not checked after
        // a refusal. A warning still counts as allowed. Nothing is written before all three checks
        // have passed, which is why a refused SaveAll leaves the configuration as it was.
        const bool allowed = pages.connections.Check().Allows() && pages.account.Check().Allows() &&
                             pages.transfers.Check(m_host).Allows();
        if (!allowed) {
            return false;
        }
        // The order of the saves is part of what is tested: connections, transfers and interface
        // call back into the host while saving, and the host records those calls in sequence.
        pages.connections.Save(Config(), m_host);
        pages.account.Save(Config());
        pages.transfers.Save(Config(), m_host, m_host.GetShellIntegrationStatus());
        pages.sound.Save(Config());
        pages.interface.Save(Config(), m_host);
        // Writes the changes to disk. Without it a following Reopen or ReadWholeFile would still
        // find the old contents.
        Config().Flush();
        return true;
    }

    // Members are destroyed in reverse order, so the configuration object goes first. wxFileConfig
    // writes pending changes from its destructor, and the private home must still exist at that
    // moment.
    PrivateHome m_home;
    RecordingPreferencesHost m_host;
    std::unique_ptr<wxFileConfig> m_config;
};

TEST_F(SettingsTest, AFileWithoutKeysShowsTheDefaults) {
    const Pages p = LoadAll();
    EXPECT_FALSE(p.connections.limitUpload);
    // Limits, ports and counts are held as the text of their input fields, which is why they
    // compare with strings. They become numbers only when they are checked.
    EXPECT_EQ(p.connections.uploadLimit, "0");
    EXPECT_FALSE(p.connections.limitDownload);
    EXPECT_EQ(p.connections.downloadLimit, "0");
    EXPECT_FALSE(p.connections.proxyEnabled);
    EXPECT_EQ(p.connections.proxyType, 0);
    EXPECT_TRUE(p.connections.proxyHost.empty() && p.connections.proxyPort.empty());
    EXPECT_FALSE(p.connections.proxyAuth);
    EXPECT_TRUE(p.connections.proxyUser.empty() && p.connections.proxyPassword.empty());

    EXPECT_TRUE(p.account.userName.empty() && p.account.password.empty());
    EXPECT_TRUE(p.account.savePassword);
    EXPECT_TRUE(p.account.autoLogin);
    EXPECT_FALSE(p.account.sendEmail);

    // The default folder gets a trailing slash: "/home/someone/Documents" is shown as
    // "/home/someone/Documents/".
    EXPECT_EQ(p.transfers.incomingFolder, kDocuments + "/");
    EXPECT_TRUE(p.transfers.useCurrentFolderUp && p.transfers.useCurrentFolderDown);
    EXPECT_TRUE(p.transfers.autoStart && p.transfers.autoResumeErrored && p.transfers.resumeNext);
    EXPECT_TRUE(p.transfers.autoClear && p.transfers.extendedOptions && p.transfers.askSharedFolderAction);
    EXPECT_TRUE(p.transfers.askRegistry);
    EXPECT_EQ(p.transfers.resumeMinutes, "5");
    EXPECT_EQ(p.transfers.maxUploads, "1");
    EXPECT_EQ(p.transfers.maxDownloads, "2");
    EXPECT_EQ(p.transfers.existingFileAction, 0);
    EXPECT_EQ(p.transfers.uploadCompleteAction, 0);
    EXPECT_EQ(p.transfers.downloadCompleteAction, 0);

    EXPECT_FALSE(p.sound.enabled);
    // The three defaults are built from the host's program folder. Index 0 is the finished sound,
    // 1 the error sound and 2 the added sound.
    EXPECT_EQ(p.sound.paths[0], "/opt/trovel/transfer_finished.wav");
    EXPECT_EQ(p.sound.paths[1], "/opt/trovel/transfer_error.wav");
    EXPECT_EQ(p.sound.paths[2], "/opt/trovel/transfer_added.wav");

    EXPECT_FALSE(p.interface.hideLocalBrowser);
    EXPECT_TRUE(p.interface.showTray);
    EXPECT_FALSE(p.interface.minimizeToTray || p.interface.minimizeOnClose || p.interface.stealFocus);
    EXPECT_TRUE(p.interface.font.empty());
    // The table follows the index order of the colours array; other tests tie index 2 to
    // ListColourUpload and index 5 to ListColourError. The loop runs to kColourCount, so a new
    // colour needs a new entry here or the loop reads past the end.
    const char* colours[] = {"rgb(0, 0, 255)",     "rgb(0, 255, 255)", "rgb(0, 0, 0)",
                             "rgb(192, 192, 192)", "rgb(0, 255, 0)",   "rgb(255, 0, 0)"};
    for (int i = 0; i < PVInterfaceSettings::kColourCount; ++i) {
        EXPECT_EQ(p.interface.colours[i], colours[i]);
    }
}

// Walks the table of preference keys instead of naming them, so a key added to the table is
// covered without a change here. A key that no page saves fails the HasEntry assertion, and the
// trace names it.
TEST_F(SettingsTest, OkWithNothingChangedWritesEveryKeyWithItsDefaultIntoAPrivateFile) {
    Pages pages = LoadAll();
    ASSERT_TRUE(SaveAll(pages));
    Reopen();
    for (const PVPreferenceKey* key = PreferenceKeysBegin(); key != PreferenceKeysEnd(); ++key) {
        SCOPED_TRACE(key->name);
        ASSERT_TRUE(Config().HasEntry(wxString("/") + key->name));
        switch (key->form) {
            case PVKeyForm::Password:
                EXPECT_EQ(Stored(key->name), "");
                break;
            case PVKeyForm::Status:
                EXPECT_EQ(Stored(key->name), "1");  // the host reports both entries missing
                break;
            case PVKeyForm::Text:
                // ProxyType is the one text key not compared with its table default, because
                // saving writes the word for the selected type. The break leaves the switch; the
                // other text keys fall through to the general comparison.
                if (std::string(key->name) == "ProxyType") {
                    EXPECT_EQ(Stored(key->name), "HTTP");  // the type box's first choice
                    break;
                }
                [[fallthrough]];
            default:
                // The two folders are passed in because some defaults are paths built from them,
                // such as the incoming folder and the sound files.
                EXPECT_EQ(Stored(key->name),
                          pvtest::Utf8(PreferenceDefault(*key, kDocuments, m_host.GetExecutableFolder())));
        }
    }
    // Mode 0600 lets the owner read and write and gives group and others nothing.
    EXPECT_EQ(FileMode(m_home.ConfigFile()), 0600);
}

// Bit 1 puts "1" into the links key and bit 2 puts "1" into the menu key; bits 4 and 8 give "0",
// and so does a status with no bits. For example 1 | 8 stores links "1" and menu "0".
TEST_F(SettingsTest, StatusKeysFollowTheShellIntegration) {
    struct Case {
        int status;
        const char* links;
        const char* menu;
    };
    for (const Case& c :
         {Case{1 | 2, "1", "1"}, Case{4 | 8, "0", "0"}, Case{1 | 8, "1", "0"}, Case{0, "0", "0"}}) {
        SCOPED_TRACE(c.status);
        // The cases share one configuration, so each must overwrite what the last one saved. The
        // closing status 0 shows this: links was "1" after 1 | 8 and has to go back to "0".
        m_host.shellStatus = c.status;
        Pages pages = LoadAll();
        ASSERT_TRUE(SaveAll(pages));
        EXPECT_EQ(Stored("ParcelviaLinksAssociated"), c.links);
        EXPECT_EQ(Stored("ExplorerContextAssociated"), c.menu);
    }
}

TEST_F(SettingsTest, OnlyAnExactYesCountsAndSavingWritesNo) {
    // With downloads not into the current folder, the incoming one must exist.
    Config().Write("/LocalIncoming", wxString::FromUTF8(m_home.Folder().Path().c_str()));
    // Writes "yes" in lower case into each flag key. Flags match "Yes" exactly, so these all load
    // as off.
    for (const PVPreferenceKey* key = PreferenceKeysBegin(); key != PreferenceKeysEnd(); ++key) {
        if (key->form == PVKeyForm::Flag) {
            Config().Write(wxString("/") + key->name, "yes");
        }
    }
    Pages pages = LoadAll();
    // These three flags are on when their keys are absent. Finding them off proves that the stored
    // word was read and rejected, not replaced by the default.
    EXPECT_FALSE(pages.account.savePassword);
    EXPECT_FALSE(pages.interface.showTray);
    EXPECT_FALSE(pages.transfers.autoStart);
    ASSERT_TRUE(SaveAll(pages));
    for (const PVPreferenceKey* key = PreferenceKeysBegin(); key != PreferenceKeysEnd(); ++key) {
        if (key->form == PVKeyForm::Flag) {
            EXPECT_EQ(Stored(key->name), "No") << key->name;
        }
    }
}

// The lower-case "http" matches no known type, so the type falls back to index 0 while host, port,
// user and password stay as stored. Saving then writes the proper word "HTTP" and leaves the other
// values alone.
TEST_F(SettingsTest, AnUnknownProxyTypeKeepsTheProxyItDescribes) {
    Config().Write("/ProxyEnabled", "Yes");
    Config().Write("/ProxyType", "http");
    Config().Write("/ProxyHost", "proxy.localhost");
    Config().Write("/ProxyPort", "3128");
    Config().Write("/ProxyAuthEnabled", "Yes");
    Config().Write("/ProxyUser", "me");
    ASSERT_TRUE(WriteProtectedPassword(Config(), "ProxyPasswd", "pw"));
    Pages pages = LoadAll();
    EXPECT_EQ(pages.connections.proxyType, 0);
    EXPECT_EQ(pages.connections.proxyHost, "proxy.localhost");
    EXPECT_EQ(pages.connections.proxyPort, "3128");
    EXPECT_TRUE(pages.connections.proxyAuth);
    EXPECT_EQ(pages.connections.proxyUser, "me");
    EXPECT_EQ(pages.connections.proxyPassword, "pw");
    ASSERT_TRUE(SaveAll(pages));
    Reopen();
    EXPECT_EQ(Stored("ProxyType"), "HTTP");
    EXPECT_EQ(Stored("ProxyHost"), "proxy.localhost");
    EXPECT_EQ(Stored("ProxyPort"), "3128");
    EXPECT_EQ(Stored("ProxyUser"), "me");
    EXPECT_EQ(ReadProtectedPassword(Config(), "ProxyPasswd"), "pw");
}

// With the proxy on, a port must be plain digits from 1 to 65535 with optional spaces around them,
// so " 8080 " is stored as "8080" while "+80" is refused. A host may not be empty or contain a
// space, a slash or an at sign. A colon in the user name is refused only while authentication is
// on. With the proxy off none of this is checked, and even "a b" with port "8a" is stored as
// typed.
TEST_F(SettingsTest, TheProxyIsCheckedOnlyWhileItIsOn) {
    struct Case {
        bool on;
        const char* host;
        const char* port;
        bool auth;
        const char* user;
        const char* refusal;  // caption, or null when saved
        const char* savedPort;
    };
    const Case cases[] = {
        {true, "127.0.0.1", "0", false, "", "Invalid proxy port", nullptr},
        {true, "127.0.0.1", "1", false, "", nullptr, "1"},
        {true, "127.0.0.1", "65535", false, "", nullptr, "65535"},
        {true, "127.0.0.1", "65536", false, "", "Invalid proxy port", nullptr},
        {true, "127.0.0.1", "8a", false, "", "Invalid proxy port", nullptr},
        {true, "127.0.0.1", "", false, "", "Invalid proxy port", nullptr},
        {true, "127.0.0.1", " 8080 ", false, "", nullptr, "8080"},
        {true, "127.0.0.1", "+80", false, "", "Invalid proxy port", nullptr},
        {true, "127.0.0.1", "-1", false, "", "Invalid proxy port", nullptr},
        {true, "", "8080", false, "", "Invalid proxy host", nullptr},
        {true, "proxy .localhost", "8080", false, "", "Invalid proxy host", nullptr},
        {true, "proxy.localhost/x", "8080", false, "", "Invalid proxy host", nullptr},
        {true, "me@proxy.localhost", "8080", false, "", "Invalid proxy host", nullptr},
        {true, "proxy.localhost", "8080", true, "a:b", "Invalid proxy user", nullptr},
        {true, "proxy.localhost", "8080", false, "a:b", nullptr, "8080"},
        {true, "proxy.localhost", "8080", true, "me@home", nullptr, "8080"},
        {false, "", "", false, "", nullptr, ""},
        {false, "a b", "8a", true, "a:b", nullptr, "8a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " | " + c.port + " | " + c.user);
        // Earlier accepted cases have already saved their values into this configuration, so the
        // loop sets all five proxy fields each time and does not rely on defaults.
        Pages pages = LoadAll();
        pages.connections.proxyEnabled = c.on;
        pages.connections.proxyHost = c.host;
        pages.connections.proxyPort = c.port;
        pages.connections.proxyAuth = c.auth;
        pages.connections.proxyUser = c.user;
        const PVCheckResult result = pages.connections.Check();
        // Refused rows carry a null savedPort, so the loop must move on before the comparison
        // below uses it.
        if (c.refusal != nullptr) {
            EXPECT_FALSE(result.Allows());
            EXPECT_EQ(pvtest::Utf8(result.caption), c.refusal);
            continue;
        }
        ASSERT_TRUE(result.Allows()) << pvtest::Utf8(result.message);
        pages.connections.Save(Config(), m_host);
        EXPECT_EQ(Stored("ProxyPort"), c.savedPort);
        EXPECT_EQ(Stored("ProxyHost"), c.host);
    }
    // A lambda called on the spot, so the page structs stay local and only the result remains. The
    // table above compares captions; this pins the full message once.
    const PVCheckResult port = [this] {
        Pages pages = LoadAll();
        pages.connections.proxyEnabled = true;
        pages.connections.proxyHost = "h";
        pages.connections.proxyPort = "0";
        return pages.connections.Check();
    }();
    EXPECT_EQ(pvtest::Utf8(port.message),
              "The proxy port is not a valid value.\n\nPlease specify a valid port number.");
}

// A limit that is switched on must be a whole number from 0 to 2147483647, the largest signed
// 32-bit value; one more is refused. A limit that is switched off is not checked and is stored as
// "0", whatever its text says, so "500" is dropped.
TEST_F(SettingsTest, SpeedLimitsAreCheckedAsTyped) {
    struct Case {
        bool on;
        const char* text;
        bool allowed;
        const char* stored;
    };
    const Case cases[] = {
        {true, "0", true, "0"},
        {true, " 100 ", true, "100"},
        {true, "2147483647", true, "2147483647"},
        {true, "2147483648", false, nullptr},
        {true, "-1", false, nullptr},
        {true, "1.5", false, nullptr},
        {true, "abc", false, nullptr},
        {true, "", false, nullptr},
        {false, "abc", true, "0"},
        {false, "500", true, "0"},
    };
    for (const Case& c : cases) {
        // Runs each case for both directions. The conditional expressions below yield references
        // to the chosen members, so the assignments change the page itself and not a copy.
        for (const bool upload : {true, false}) {
            SCOPED_TRACE(std::string(c.text) + (upload ? " up" : " down"));
            Pages pages = LoadAll();
            (upload ? pages.connections.limitUpload : pages.connections.limitDownload) = c.on;
            (upload ? pages.connections.uploadLimit : pages.connections.downloadLimit) = c.text;
            const PVCheckResult result = pages.connections.Check();
            EXPECT_EQ(result.Allows(), c.allowed);
            if (!c.allowed) {
                EXPECT_EQ(pvtest::Utf8(result.caption), "Invalid speed limit");
                continue;
            }
            pages.connections.Save(Config(), m_host);
            EXPECT_EQ(Stored(upload ? "RateLimitUpload" : "RateLimitDownload"), c.stored);
        }
    }
}

// Minutes must lie between 1 and 60, and both transfer counts must be at least 1 and below 11.
// Surrounding spaces are accepted, a sign is not. Each refused row has just one bad field, so a
// failure points at the rule that broke.
TEST_F(SettingsTest, TransferNumbersAreCheckedAsTyped) {
    struct Case {
        const char* minutes;
        const char* uploads;
        const char* downloads;
        bool allowed;
    };
    const Case cases[] = {
        {"1", "1", "1", true},   {"60", "1", "2", true},   {" 7 ", "1", "2", true}, {"0", "1", "2", false},
        {"61", "1", "2", false}, {"abc", "1", "2", false}, {"", "1", "2", false},   {"5", "0", "2", false},
        {"5", "11", "2", false}, {"5", "1", "0", false},   {"5", "1", "11", false}, {"5", "+1", "2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.minutes) + "/" + c.uploads + "/" + c.downloads);
        Pages pages = LoadAll();
        pages.transfers.resumeMinutes = c.minutes;
        pages.transfers.maxUploads = c.uploads;
        pages.transfers.maxDownloads = c.downloads;
        const PVCheckResult result = pages.transfers.Check(m_host);
        EXPECT_EQ(result.Allows(), c.allowed) << pvtest::Utf8(result.message);
    }
}

TEST_F(SettingsTest, TheIncomingFolderMustExistWhileDownloadsDoNotUseTheCurrentOne) {
    const std::string existing = m_home.Folder().File("Incoming");
    mkdir(existing.c_str(), 0700);
    // A folder literally named $HOME. wxWidgets can expand environment variables when it reads a
    // configuration value, and this path would come back changed if that happened.
    const std::string dollarHome = m_home.Folder().File("$HOME");
    mkdir(dollarHome.c_str(), 0700);
    // The C++ literal names a folder a\$b. Backslash and dollar both have special meaning in
    // configuration values, so the name shows whether escaping survives a full write and read.
    const std::string escaped = m_home.Folder().File("a\\$b");
    mkdir(escaped.c_str(), 0700);
    WriteWholeFile(m_home.Folder().File("plain-file"), "x");
    struct Case {
        std::string folder;
        bool useCurrent;
        bool allowed;
    };
    // The missing folder appears twice: it is refused while downloads need the incoming folder and
    // accepted once they use the current one. The plain file shows that existing is not enough;
    // the path must be a folder.
    const Case cases[] = {
        {existing, false, true},
        {existing + "/", false, true},
        {dollarHome, false, true},
        {escaped, false, true},
        {m_home.Folder().File("missing"), false, false},
        {"relative/folder", false, false},
        {"", false, false},
        {m_home.Folder().File("plain-file"), false, false},
        {m_home.Folder().File("missing"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        Pages pages = LoadAll();
        pages.transfers.incomingFolder = wxString::FromUTF8(c.folder.c_str());
        pages.transfers.useCurrentFolderDown = c.useCurrent;
        const PVCheckResult result = pages.transfers.Check(m_host);
        EXPECT_EQ(result.Allows(), c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(pvtest::Utf8(result.caption), "Not a folder");
            continue;
        }
        ASSERT_TRUE(SaveAll(pages));
        Reopen();
        // The path must come back exactly as entered. No trailing slash is added or removed,
        // unlike the default folder, which is given one.
        EXPECT_EQ(Stored("LocalIncoming"), c.folder);
        EXPECT_EQ(LoadAll().transfers.incomingFolder, wxString::FromUTF8(c.folder.c_str()));
    }
}

// The typed limits are compared with the host's current ones, and raising either one warns. From 1
// and 2, entering 2 and 2 warns, while going from 1 and 3 down to 1 and 2 does not, nor does
// keeping 4 and 5. Allows stays true for a warning, and that is what SaveAll asks.
TEST_F(SettingsTest, RaisingTheSimultaneousLimitsWarnsButSaves) {
    struct Case {
        int appUploads;
        int appDownloads;
        const char* uploads;
        const char* downloads;
        bool warns;
    };
    const Case cases[] = {
        {1, 2, "1", "2", false}, {3, 2, "3", "2", false}, {1, 2, "2", "2", true},
        {1, 2, "1", "3", true},  {1, 3, "1", "2", false}, {4, 5, "4", "5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.uploads) + "/" + c.downloads);
        m_host.uploads = c.appUploads;
        m_host.downloads = c.appDownloads;
        Pages pages = LoadAll();
        pages.transfers.maxUploads = c.uploads;
        pages.transfers.maxDownloads = c.downloads;
        const PVCheckResult result = pages.transfers.Check(m_host);
        EXPECT_TRUE(result.Allows());
        EXPECT_EQ(result.kind == PVCheckResult::Kind::Warning, c.warns);
        if (c.warns) {
            EXPECT_EQ(pvtest::Utf8(result.caption), "Warning");
        }
    }
}

// The box loads ticked when the stored action is empty. Saving it ticked clears the action; saving
// it unticked keeps a remembered "Browse", or stores "AddRecursive" when nothing was remembered.
TEST_F(SettingsTest, TheSharedFolderBoxKeepsARememberedChoice) {
    struct Case {
        const char* stored;
        bool ask;
        const char* saved;
    };
    for (const Case& c : {Case{"", false, "AddRecursive"}, Case{"Browse", false, "Browse"},
                          Case{"Browse", true, ""}, Case{"", true, ""}}) {
        SCOPED_TRACE(std::string(c.stored) + (c.ask ? " ask" : ""));
        Config().Write("/SharedFolderAddAction", c.stored);
        Pages pages = LoadAll();
        EXPECT_EQ(pages.transfers.askSharedFolderAction, std::string(c.stored).empty());
        pages.transfers.askSharedFolderAction = c.ask;
        ASSERT_TRUE(SaveAll(pages));
        EXPECT_EQ(Stored("SharedFolderAddAction"), c.saved);
    }
}

// Each choice is stored as a word and held as an index. "Ask" loads as 2 and "Shutdown" as 3; the
// lower-case "reboot" matches nothing and gives 0. Index 2 of the complete action is then saved as
// "Reboot".
TEST_F(SettingsTest, ChoicesReadTheirWordsAndFallBackToTheFirst) {
    Config().Write("/AutoDownloadAction", "Ask");
    Config().Write("/UploadCompleteAction", "Shutdown");
    Config().Write("/DownloadCompleteAction", "reboot");
    Pages pages = LoadAll();
    EXPECT_EQ(pages.transfers.existingFileAction, 2);
    EXPECT_EQ(pages.transfers.uploadCompleteAction, 3);
    EXPECT_EQ(pages.transfers.downloadCompleteAction, 0);
    pages.transfers.downloadCompleteAction = 2;
    ASSERT_TRUE(SaveAll(pages));
    EXPECT_EQ(Stored("AutoDownloadAction"), "Ask");
    EXPECT_EQ(Stored("UploadCompleteAction"), "Shutdown");
    EXPECT_EQ(Stored("DownloadCompleteAction"), "Reboot");
}

// Spaces around the user name and the account password are trimmed, while the space inside the
// proxy password survives. Switching off savePassword does not drop the password: it is still
// stored and loads again.
TEST_F(SettingsTest, PasswordsAreStoredProtectedAndRevealBack) {
    Pages pages = LoadAll();
    pages.account.userName = "  me@parcelvia.localhost  ";
    pages.account.password = "  acc:ount@pw  ";
    pages.account.savePassword = false;
    pages.connections.proxyPassword = "p:a@ss w0rd";
    ASSERT_TRUE(SaveAll(pages));
    // Reads the raw bytes that SaveAll flushed. The search text leaves out the outer spaces, so a
    // plain password would be found whether it was trimmed or not.
    const std::string file = ReadWholeFile(m_home.ConfigFile());
    EXPECT_EQ(file.find("acc:ount@pw"), std::string::npos);
    EXPECT_EQ(file.find("p:a@ss w0rd"), std::string::npos);
    Reopen();
    EXPECT_EQ(Stored("UserName"), "me@parcelvia.localhost");
    EXPECT_EQ(Stored("SavePassword"), "No");
    EXPECT_EQ(ReadProtectedPassword(Config(), "UserPassword"), "acc:ount@pw");
    EXPECT_EQ(ReadProtectedPassword(Config(), "ProxyPasswd"), "p:a@ss w0rd");
    const Pages again = LoadAll();
    EXPECT_EQ(again.account.password, "acc:ount@pw");
    EXPECT_FALSE(again.account.savePassword);
    EXPECT_EQ(again.connections.proxyPassword, "p:a@ss w0rd");
}

TEST_F(SettingsTest, AKeyFileThatCannotBeUsedRefusesBothPasswordPages) {
    WriteWholeFile(m_home.KeyFile(), std::string(32, 'k'));
    // Mode 0644 makes the key file readable by group and others, and the checks refuse to use it.
    // The explicit chmod keeps the mode independent of the umask.
    chmod(m_home.KeyFile().c_str(), 0644);
    Pages pages = LoadAll();
    pages.account.password = "account-pw";
    pages.connections.proxyPassword = "proxy-pw";
    for (const PVCheckResult& result : {pages.account.Check(), pages.connections.Check()}) {
        EXPECT_FALSE(result.Allows());
        EXPECT_EQ(pvtest::Utf8(result.caption), "Password not saved");
        // Both test passwords end in "pw", so this one search shows that neither message quotes
        // the password it refuses.
        EXPECT_EQ(result.message.find("pw"), wxString::npos);
    }
    // An empty password has nothing to protect.
    pages.account.password.clear();
    EXPECT_TRUE(pages.account.Check().Allows());
}

// The finished sound has no key and the error sound names a file that does not exist, so both load
// as defaults; the added sound exists and is kept. Saving then replaces the dead path with the
// default.
TEST_F(SettingsTest, SoundFilesThatAreGoneFallBackOneByOne) {
    const std::string added = m_home.Folder().File("added.wav");
    WriteWholeFile(added, "RIFF");
    Config().Write("/UseSoundEvents", "Yes");
    Config().Write("/SoundTransferErrored", wxString::FromUTF8(m_home.Folder().File("gone.wav").c_str()));
    Config().Write("/SoundTransferAdded", wxString::FromUTF8(added.c_str()));
    Pages pages = LoadAll();
    EXPECT_TRUE(pages.sound.enabled);
    EXPECT_EQ(pages.sound.paths[0], "/opt/trovel/transfer_finished.wav");
    EXPECT_EQ(pages.sound.paths[1], "/opt/trovel/transfer_error.wav");
    EXPECT_EQ(pvtest::Utf8(pages.sound.paths[2]), added);
    ASSERT_TRUE(SaveAll(pages));
    EXPECT_EQ(Stored("SoundTransferErrored"), "/opt/trovel/transfer_error.wav");
    EXPECT_EQ(Stored("SoundTransferAdded"), added);
}

TEST_F(SettingsTest, StoredColoursAndFontReadBack) {
    Config().Write("/ListColourUpload", "rgb(1, 2, 3)");
    Config().Write("/DefaultFont", "Sans 13");
    // This key is stored as a number, not as "Yes" or "No", and must stay "1" after saving.
    Config().Write("/HideLocalBrowser", 1L);
    Pages pages = LoadAll();
    EXPECT_EQ(pages.interface.colours[2], "rgb(1, 2, 3)");
    EXPECT_EQ(pages.interface.font, "Sans 13");
    EXPECT_TRUE(pages.interface.hideLocalBrowser);
    pages.interface.colours[5] = "rgb(10, 20, 30)";
    ASSERT_TRUE(SaveAll(pages));
    Reopen();
    EXPECT_EQ(Stored("ListColourUpload"), "rgb(1, 2, 3)");
    EXPECT_EQ(Stored("ListColourError"), "rgb(10, 20, 30)");
    EXPECT_EQ(Stored("HideLocalBrowser"), "1");
}

// Each expected entry pairs a host call with the new value of a key, so a call made before its key
// was written would show an old value. Account and sound save without the host and add no entries.
TEST_F(SettingsTest, SavingAppliesAtOnceInOrderAfterWritingTheKeys) {
    Pages pages = LoadAll();
    pages.connections.limitUpload = true;
    pages.connections.uploadLimit = "64";
    pages.connections.proxyEnabled = true;
    pages.connections.proxyHost = "127.0.0.1";
    pages.connections.proxyPort = "3128";
    pages.transfers.resumeMinutes = "9";
    pages.transfers.maxUploads = "1";
    pages.interface.showTray = false;
    pages.interface.colours[5] = "rgb(1, 1, 1)";
    ASSERT_TRUE(SaveAll(pages));
    const std::vector<std::string> expected = {
        "ReadRateLimits RateLimitUpload=64",
        "ApplyProxySettings ProxyHost=127.0.0.1",
        "ReadAutoResumeSettings ResumeErrorMinutes=9",
        "ReadMaxSimultaneousTransfers MaxSimultaneousUploads=1",
        "EnableTray(false)",
        "LoadColours ListColourError=rgb(1, 1, 1)",
    };
    EXPECT_EQ(m_host.calls, expected);
}

// The dialog's width on a screen: the 100 pixels beside the widest page give
// way first, then the long check-box labels wrap.
TEST(PreferencesWidth, TheExtraGivesWayFirstThenLabelsWrap) {
    struct Case {
        const char* what;
        int grid;
        int besidePage;
        int room;
        int extra;
        int wrapAt;
    };
    // The extra is the room left beyond the grid, held between 0 and 100: 900 - 860 gives 40 and
    // 1600 - 860 is cut to 100. Only when the room is less than the grid are labels wrapped, at
    // the room minus what stands beside the page: 700 - 177 = 523. A wrapAt of 0 means no
    // wrapping.
    const Case cases[] = {
        {"room for all", 860, 177, 1600, 100, 0},
        {"room for all exactly", 860, 177, 960, 100, 0},
        {"room for part of the extra", 860, 177, 900, 40, 0},
        {"room for the widest page alone", 860, 177, 860, 0, 0},
        {"too narrow for the widest page", 860, 177, 700, 0, 523},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PVPreferencesWidth width = FitPreferencesWidth(c.grid, c.besidePage, c.room);
        EXPECT_EQ(width.extra, c.extra);
        EXPECT_EQ(width.wrapAt, c.wrapAt);
    }
}

}  // namespace
