// The main of the engine's test programs: the toolkit's base library up (no
// window), a configuration in memory, then the tests.

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/memconf.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        return 2;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    delete wxConfigBase::Set(new wxMemoryConfig);
    const int status = RUN_ALL_TESTS();
    // Detached workers and joins delete themselves; the last may still be in
    // the toolkit's thread epilogue, which races the toolkit's clean-up at a
    // normal end. Every test has seen its threads end, so the process ends here.
    std::fflush(nullptr);
    std::_Exit(status);
}
