// The toolkit's base initialised once for window-free tests that use its
// configuration and path services.
#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        return 2;
    }
    return RUN_ALL_TESTS();
}
