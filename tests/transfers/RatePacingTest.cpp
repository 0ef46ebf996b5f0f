// The speed limit as workers meet it: bytes paid to a shared rate cell, on a
// fake clock that only the waits move on.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "PVRateCell.h"
#include "PVWorkerControl.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr int64_t kSecond = 1000000000;

struct FakeClock {
    int64_t now = 5 * kSecond;
    PVRateCell::Clock Reader() {
        return [this] { return now; };
    }
};

// When each batch of bytes moved, for the window checks.
struct Moved {
    int64_t at;
    uint64_t bytes;
};

// The most bytes that moved in any window of `window` nanoseconds.
uint64_t MostInAnyWindow(const std::vector<Moved>& moves, int64_t window) {
    uint64_t most = 0;
    size_t first = 0;
    uint64_t inside = 0;
    for (size_t i = 0; i < moves.size(); ++i) {
        inside += moves[i].bytes;
        while (moves[i].at - moves[first].at >= window) {
            inside -= moves[first].bytes;
            ++first;
        }
        most = std::max(most, inside);
    }
    return most;
}

// Workers that could each move far more than their limit: every chunk takes
// `chunkTime` of the clock, then the worker pays for it. The worker that is
// ready first goes next, so several workers interleave as threads would.
struct SimulatedWorker {
    std::shared_ptr<PVRateCell> cell;
    int64_t readyAt = 0;
};

std::vector<Moved> Simulate(FakeClock& clock, std::vector<SimulatedWorker>& workers, uint64_t chunk,
                            int64_t chunkTime, int64_t until) {
    std::vector<Moved> moves;
    for (SimulatedWorker& worker : workers) {
        worker.readyAt = clock.now;
    }
    for (;;) {
        auto next = std::min_element(
            workers.begin(), workers.end(),
            [](const SimulatedWorker& a, const SimulatedWorker& b) { return a.readyAt < b.readyAt; });
        if (next->readyAt >= until) {
            return moves;
        }
        clock.now = std::max(clock.now, next->readyAt) + chunkTime;
        moves.push_back({clock.now, chunk});
        int64_t waited = 0;
        PaceBytes(*next->cell, chunk, [&](milliseconds slice) {
            EXPECT_LE(slice, kPaceSlice);
            waited += std::chrono::duration_cast<nanoseconds>(slice).count();
            return false;
        });
        next->readyAt = clock.now + waited;
    }
}

double Rate(const std::vector<Moved>& moves, int64_t from, int64_t until) {
    uint64_t total = 0;
    for (const Moved& move : moves) {
        total += move.bytes;
    }
    return static_cast<double>(total) / (static_cast<double>(until - from) / kSecond);
}

TEST(RatePacingTest, AFastWorkerAveragesItsLimitAndNeverBurstsAboveIt) {
    struct Case {
        uint64_t limit;  // bytes per second
        uint64_t chunk;
    };
    for (const Case c : {Case{100 * 1024, 4096}, Case{20 * 1024, 1024}, Case{10 * 1024 * 1024, 16384}}) {
        FakeClock clock;
        std::vector<SimulatedWorker> workers{{std::make_shared<PVRateCell>(nullptr, clock.Reader()), 0}};
        workers[0].cell->SetBytesPerSecond(c.limit);
        const int64_t start = clock.now;
        const int64_t until = start + 60 * kSecond;
        // 1 µs per chunk: the worker alone could move gigabytes a second.
        const std::vector<Moved> moves = Simulate(clock, workers, c.chunk, 1000, until);
        EXPECT_NEAR(Rate(moves, start, until), static_cast<double>(c.limit), 0.05 * c.limit) << c.limit;
        EXPECT_LE(static_cast<double>(MostInAnyWindow(moves, 2 * kSecond)), 1.1 * 2 * c.limit) << c.limit;
    }
}

TEST(RatePacingTest, TwoPartsOfOneTransferShareOneLimit) {
    FakeClock clock;
    auto cell = std::make_shared<PVRateCell>(nullptr, clock.Reader());
    cell->SetBytesPerSecond(200 * 1024);
    std::vector<SimulatedWorker> workers{{cell, 0}, {cell, 0}};
    const int64_t start = clock.now;
    const int64_t until = start + 60 * kSecond;
    const std::vector<Moved> moves = Simulate(clock, workers, 8192, 1000, until);
    EXPECT_NEAR(Rate(moves, start, until), 200.0 * 1024, 0.05 * 200 * 1024);
    EXPECT_LE(static_cast<double>(MostInAnyWindow(moves, 2 * kSecond)), 1.1 * 2 * 200 * 1024);
}

TEST(RatePacingTest, ADirectionBudgetCapsTwoTransfers) {
    FakeClock clock;
    auto budget = std::make_shared<PVRateCell>(nullptr, clock.Reader());
    budget->SetBytesPerSecond(100 * 1024);
    auto first = std::make_shared<PVRateCell>(budget, clock.Reader());
    auto second = std::make_shared<PVRateCell>(budget, clock.Reader());
    // Each transfer alone may move 80 kB/s; together the budget holds them to 100.
    first->SetBytesPerSecond(80 * 1024);
    second->SetBytesPerSecond(80 * 1024);
    std::vector<SimulatedWorker> workers{{first, 0}, {second, 0}};
    const int64_t start = clock.now;
    const int64_t until = start + 60 * kSecond;
    const std::vector<Moved> moves = Simulate(clock, workers, 4096, 1000, until);
    EXPECT_NEAR(Rate(moves, start, until), 100.0 * 1024, 0.05 * 100 * 1024);
}

// Requests as workers run them under a direction's budget: each first reports
// where it starts, then a report per block read (one TLS record), each read
// taking `chunkTime` of the clock. Every request has its own transfer cell,
// without a limit of its own, under the budget.
struct PacedRequest {
    std::shared_ptr<PVRateCell> cell;
    PVRatePacer pacer;
    int64_t position = 0;
    int64_t readyAt = 0;
};

int64_t PaceReport(PacedRequest& request, int64_t position) {
    int64_t waited = 0;
    request.pacer.Report(*request.cell, position, [&](milliseconds slice) {
        waited += std::chrono::duration_cast<nanoseconds>(slice).count();
        return false;
    });
    return waited;
}

std::vector<Moved> SimulateRequests(FakeClock& clock, std::vector<PacedRequest>& requests, uint64_t block,
                                    int64_t chunkTime, int64_t until) {
    for (PacedRequest& request : requests) {
        request.readyAt = clock.now + PaceReport(request, request.position);
    }
    std::vector<Moved> moves;
    for (;;) {
        auto next = std::min_element(
            requests.begin(), requests.end(),
            [](const PacedRequest& a, const PacedRequest& b) { return a.readyAt < b.readyAt; });
        if (next->readyAt >= until) {
            return moves;
        }
        clock.now = std::max(clock.now, next->readyAt) + chunkTime;
        moves.push_back({clock.now, block});
        next->position += static_cast<int64_t>(block);
        next->readyAt = clock.now + PaceReport(*next, next->position);
    }
}

TEST(RatePacingTest, RequestsStartingTogetherKeepTheBudgetFromTheirFirstBlock) {
    // Three downloads of four parts each start at once: twelve requests
    // that could each read far faster than the whole budget.
    struct Case {
        uint64_t budget;  // bytes per second
        size_t requests;
    };
    const Case cases[] = {{100 * 1024, 12}, {100 * 1024, 4}, {1024 * 1024, 12}, {10 * 1024 * 1024, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.budget << " B/s, " << c.requests << " requests");
        FakeClock clock;
        auto budget = std::make_shared<PVRateCell>(nullptr, clock.Reader());
        budget->SetBytesPerSecond(c.budget);
        std::vector<PacedRequest> requests(c.requests);
        for (size_t i = 0; i < requests.size(); ++i) {
            requests[i].cell = std::make_shared<PVRateCell>(budget, clock.Reader());
            requests[i].position = static_cast<int64_t>(i) * (int64_t(1) << 30);  // part offsets
        }
        const int64_t start = clock.now;
        const int64_t until = start + 60 * kSecond;
        const std::vector<Moved> moves =
            SimulateRequests(clock, requests, PVRatePacer::kFirstBlock, 1000, until);
        const double budgetRate = static_cast<double>(c.budget);
        EXPECT_NEAR(Rate(moves, start, until), budgetRate, 0.05 * budgetRate);
        EXPECT_LE(static_cast<double>(MostInAnyWindow(moves, 2 * kSecond)), 1.1 * 2 * budgetRate);
    }
}

TEST(RatePacingTest, AReportOfNoNewBytesPaysNothingAndAnEndedRequestGivesBackWhatItPaidAhead) {
    FakeClock clock;
    auto cell = std::make_shared<PVRateCell>(nullptr, clock.Reader());
    const uint64_t rate = 4 * PVRatePacer::kFirstBlock;  // a block is a quarter second
    cell->SetBytesPerSecond(rate);
    PacedRequest request;
    request.cell = cell;
    const int64_t block = static_cast<int64_t>(PVRatePacer::kFirstBlock);
    // The start pays ahead for the first block.
    EXPECT_EQ(PaceReport(request, 1000), kSecond / 4);
    clock.now += kSecond / 4;
    // The block arrives; the worker pays ahead for the next one.
    EXPECT_EQ(PaceReport(request, 1000 + block), kSecond / 4);
    clock.now += kSecond / 4;
    // The same position again (reports come from two places), and a retry
    // that starts lower down: neither pays.
    EXPECT_EQ(PaceReport(request, 1000 + block), 0);
    EXPECT_EQ(PaceReport(request, 1000), 0);
    // A half block after the retry's start pays what it moved, less what
    // was paid ahead, and ahead for a block as large as it.
    EXPECT_EQ(PaceReport(request, 1000 + block / 2), 0);
    EXPECT_EQ(cell->Take(0), nanoseconds(0));
    // Another request starts, and is stopped before its paid-ahead block
    // arrives: the cell gets the block back.
    PacedRequest stopped;
    stopped.cell = cell;
    EXPECT_EQ(PaceReport(stopped, 0), kSecond / 4);
    EXPECT_EQ(cell->Take(0), nanoseconds(kSecond / 4));
    stopped.pacer.Finish(*cell);
    EXPECT_EQ(cell->Take(0), nanoseconds(0));
}

TEST(RatePacingTest, NoLimitMeansNoWaitAndANewLimitForgivesTheOldDebt) {
    FakeClock clock;
    PVRateCell cell(nullptr, clock.Reader());
    EXPECT_EQ(cell.Take(1 << 30).count(), 0);
    cell.SetBytesPerSecond(1000);
    EXPECT_EQ(cell.Take(1000), nanoseconds(kSecond));
    cell.SetBytesPerSecond(2000);
    EXPECT_EQ(cell.Take(1000), nanoseconds(kSecond / 2));
    cell.SetBytesPerSecond(0);
    EXPECT_EQ(cell.Take(1 << 20).count(), 0);
}

TEST(RatePacingTest, AClockThatGoesBackBanksNothing) {
    FakeClock clock;
    PVRateCell cell(nullptr, clock.Reader());
    cell.SetBytesPerSecond(1000);
    EXPECT_EQ(cell.Take(1000), nanoseconds(kSecond));
    clock.now -= 100 * kSecond;
    EXPECT_EQ(cell.Take(1000), nanoseconds(2 * kSecond));
}

TEST(RatePacingTest, AStopEndsAPacingWaitAtOnce) {
    // Real threads and the real clock: a wait of 1000 seconds that a stop
    // must end in its current slice.
    PVRateCell cell;
    cell.SetBytesPerSecond(1);
    PVWorkerControl control;
    std::mutex mutex;
    std::condition_variable changed;
    bool waiting = false;
    std::atomic<bool> stopped{false};
    std::vector<milliseconds> slices;
    std::thread worker([&] {
        stopped = PaceBytes(cell, 1000, [&](milliseconds slice) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                slices.push_back(slice);
                waiting = true;
            }
            changed.notify_all();
            control.WaitUnlessStopped(slice);
            return control.IsStopRequested();
        });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return waiting; });
    }
    control.Cancel();
    worker.join();
    EXPECT_TRUE(stopped);
    for (const milliseconds slice : slices) {
        EXPECT_LE(slice, kPaceSlice);
    }
    // A thousand seconds of waiting would be 4000 slices.
    EXPECT_LT(slices.size(), 4000u);
}

}  // namespace
