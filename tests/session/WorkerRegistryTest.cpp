// The list of live workers: what the main thread adds and takes off, the
// login's worker going with it, the workers left behind at the end, and
// look-ups from other threads (the crash handling's) while the list changes.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "PVWorkerRegistry.h"

namespace {

// Workers are only compared, never used: addresses of a test array do.
CPVAPIThread* Worker(int index) {
    static char slots[64];
    return reinterpret_cast<CPVAPIThread*>(&slots[index]);
}

TEST(WorkerRegistry, AWorkerLeavesOnceAndTakesTheLoginWithIt) {
    PVWorkerRegistry workers;
    workers.Add(Worker(1));
    workers.Add(Worker(2));
    workers.SetLoginWorker(Worker(2));
    EXPECT_TRUE(workers.Remove(Worker(1)));
    EXPECT_EQ(workers.GetLoginWorker(), Worker(2));
    EXPECT_TRUE(workers.Remove(Worker(2)));
    EXPECT_EQ(workers.GetLoginWorker(), nullptr);
    EXPECT_FALSE(workers.Remove(Worker(2)));
    EXPECT_EQ(workers.Count(), 0);
}

TEST(WorkerRegistry, AWorkerNotListedStillEndsTheLoginItRan) {
    PVWorkerRegistry workers;
    workers.SetLoginWorker(Worker(3));
    EXPECT_FALSE(workers.Remove(Worker(3)));
    EXPECT_EQ(workers.GetLoginWorker(), nullptr);
}

TEST(WorkerRegistry, TheWorkersLeftBehindAreTakenAllAtOnce) {
    PVWorkerRegistry workers;
    for (int index = 0; index < 3; ++index) {
        workers.Add(Worker(index));
    }
    EXPECT_EQ(workers.TakeAll(), (std::vector<CPVAPIThread*>{Worker(0), Worker(1), Worker(2)}));
    EXPECT_EQ(workers.Count(), 0);
    EXPECT_FALSE(workers.Contains(Worker(0)));
}

TEST(WorkerRegistry, JoinsAreCountedUntilANewStart) {
    PVWorkerRegistry workers;
    workers.AddJoin();
    workers.AddJoin();
    workers.EndJoin();
    EXPECT_EQ(workers.JoinCount(), 1);
    workers.SetLoginWorker(Worker(4));
    workers.Restart();
    EXPECT_EQ(workers.JoinCount(), 0);
    EXPECT_EQ(workers.GetLoginWorker(), nullptr);
}

// Other threads look workers up while the main thread adds and removes them
// (the thread sanitizer's run sees any unguarded access).
TEST(WorkerRegistry, LookUpsFromOtherThreadsSeeWholeChanges) {
    PVWorkerRegistry workers;
    workers.Add(Worker(0));
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 4; ++reader) {
        readers.emplace_back([&] {
            while (!done.load()) {
                EXPECT_TRUE(workers.Contains(Worker(0)));
                EXPECT_GE(workers.Count(), 1);
            }
        });
    }
    for (int round = 0; round < 2000; ++round) {
        workers.Add(Worker(1 + round % 60));
        workers.Remove(Worker(1 + round % 60));
    }
    done.store(true);
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(workers.Count(), 1);
}

}  // namespace
