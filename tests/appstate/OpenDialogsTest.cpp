/*
 * Counts open dialogs and checks when a postponed close runs. CountedDialogs supplies the close
 * callback, and the tests raise and lower the count, through scope objects or Add and Remove, to
 * see the callback run when the count falls to zero while a close is pending. A callback that
 * answers false leaves the close pending for a later attempt.
 */
#include <gtest/gtest.h>

#include "PVOpenDialogs.h"

namespace {

// The program's dialog count with a close that records its runs and answers
// as the frame would (false: no frame to close yet).
struct CountedDialogs {
    PVOpenDialogs dialogs;
    int closes = 0;
    bool frameThere = true;

    CountedDialogs() {
        // The callback holds this, so the object must stay where it was built; a copy's callback
        // would still count into the first object.
        dialogs.SetPendingClose([this] {
            if (!frameThere) {
                return false;
            }
            ++closes;
            return true;
        });
    }
};

TEST(OpenDialogsTest, EachDialogCountsWhileItsScopeLasts) {
    CountedDialogs counted;
    {
        PVOpenDialogScope first(&counted.dialogs);
        EXPECT_EQ(counted.dialogs.Count(), 1);
        {
            PVOpenDialogScope second(&counted.dialogs);
            EXPECT_EQ(counted.dialogs.Count(), 2);
        }
        EXPECT_EQ(counted.dialogs.Count(), 1);
    }
    EXPECT_EQ(counted.dialogs.Count(), 0);
    EXPECT_EQ(counted.closes, 0) << "no close was asked for";
    // A scope given no counter must begin and end without touching one.
    PVOpenDialogScope uncounted(nullptr);
}

TEST(OpenDialogsTest, AWaitingCloseRunsOnceWhenTheLastDialogEnds) {
    CountedDialogs counted;
    counted.dialogs.Add();
    counted.dialogs.Add();
    counted.dialogs.SetClosePending();
    counted.dialogs.Remove();
    EXPECT_EQ(counted.closes, 0) << "one dialog is still open";
    EXPECT_TRUE(counted.dialogs.IsClosePending());
    counted.dialogs.Remove();
    EXPECT_EQ(counted.closes, 1);
    EXPECT_FALSE(counted.dialogs.IsClosePending());
    // A second fall to zero, now with nothing pending, must leave closes at 1.
    counted.dialogs.Add();
    counted.dialogs.Remove();
    EXPECT_EQ(counted.closes, 1) << "the close ran once";
}

TEST(OpenDialogsTest, ACloseWithNothingToCloseKeepsWaiting) {
    CountedDialogs counted;
    counted.frameThere = false;
    counted.dialogs.Add();
    counted.dialogs.SetClosePending();
    counted.dialogs.Remove();
    EXPECT_TRUE(counted.dialogs.IsClosePending());
    counted.frameThere = true;
    // Another dialog opens and ends because the fall to zero is what sets off the second attempt
    // here.
    counted.dialogs.Add();
    counted.dialogs.Remove();
    EXPECT_EQ(counted.closes, 1);
    EXPECT_FALSE(counted.dialogs.IsClosePending());
}

TEST(OpenDialogsTest, AResetForgetsTheDialogsCountedAndTheEndOfTheLastSession) {
    CountedDialogs counted;
    counted.dialogs.Add();
    counted.dialogs.SetClosePending();
    counted.dialogs.BeginSessionEnd();
    counted.dialogs.Reset();
    EXPECT_EQ(counted.dialogs.Count(), 0);
    EXPECT_FALSE(counted.dialogs.IsClosePending());
    EXPECT_FALSE(counted.dialogs.IsSessionEnding());
}

}  // namespace
