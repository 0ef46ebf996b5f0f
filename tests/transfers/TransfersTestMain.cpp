// The main of the engine's test programs: the toolkit's base library up (no
// window), a configuration in memory, then the tests.

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/memconf.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        return 2;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    delete wxConfigBase::Set(new wxMemoryConfig);
    return RUN_ALL_TESTS();
}
