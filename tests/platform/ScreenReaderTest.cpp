#include "EnvironmentGuard.h"
#include "ProgramStart.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Runs the probe in a child with GLib's key-file settings backend reading a
// settings file of the test's own, so the user's desktop is never consulted.
class ScreenReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(
                "/usr/share/glib-2.0/schemas/org.gnome.desktop.a11y.applications.gschema.xml")) {
            GTEST_SKIP() << "the desktop's accessibility settings schema is not installed";
        }
        m_environment.Set("XDG_CONFIG_HOME", m_temp.Path());
        m_environment.Set("GSETTINGS_BACKEND", "keyfile");
    }
    int Probe() {
        const auto result = pvplatform::StartProgram(PV_SCREEN_READER_PROBE, {}, true);
        EXPECT_TRUE(result.started);
        return result.exitStatus;
    }
    void Setting(const std::string& value) {
        m_temp.Write("glib-2.0/settings/keyfile",
                     "[org/gnome/desktop/a11y/applications]\nscreen-reader-enabled=" + value + "\n");
    }

    pvtest::TempDir m_temp;
    pvtest::EnvironmentGuard m_environment;
};

}  // namespace

TEST_F(ScreenReaderTest, FollowsTheDesktopSetting) {
    EXPECT_EQ(Probe(), 0);  // nothing set: the default is off
    Setting("true");
    EXPECT_EQ(Probe(), 1);
    Setting("false");
    EXPECT_EQ(Probe(), 0);
}
