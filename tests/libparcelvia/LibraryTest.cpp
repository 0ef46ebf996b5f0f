/*
 * Checks that the version text the library returns matches its build configuration.
 */
#include <gtest/gtest.h>

#include "libparcelviaapi.h"
#include "pvbuildconfig.h"

TEST(Library, ReportsItsVersion) {
    EXPECT_STREQ(libpvapi::LibraryVersion(), PV_VERSION_TEXT);
}
