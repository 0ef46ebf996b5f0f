#include <gtest/gtest.h>

#include "libparcelviaapi.h"

TEST(Library, ReportsItsVersion) {
    EXPECT_STREQ(libpvapi::LibraryVersion(), "1.6.3");
}
