#pragma once

// One part slot of a transfer and the request phases of a transfer.

#include <cstdint>
#include <memory>

class PVWorkerControl;

// What a part slot holds.
enum class PVPartState {
    Empty,    // no worker runs for the part
    Running,  // a worker runs for it; the slot holds its control block
    WaitingForNewLink,
};

// The part waits for a new download link; kept apart from any worker.
constexpr PVPartState WFNL_MARKER = PVPartState::WaitingForNewLink;

// A started worker as a transfer knows it: an identity to match its events
// against (never dereferenced) and its shared control block, to ask it to stop.
struct PVPartWorker {
    const void* id = nullptr;
    std::shared_ptr<PVWorkerControl> control;

    explicit operator bool() const { return id != nullptr; }
};

struct PVTransferPart {
    PVPartState state = PVPartState::Empty;
    PVPartWorker worker;       // set while Running
    uint64_t transferred = 0;  // bytes of this part that are done
    uint64_t start = 0;        // where the part begins in the file
    uint64_t length = 0;       // bytes of the part
    int32_t retries = 0;       // new download links the part received
    // Which download link the part's worker was started with (the transfer
    // counts the links it received), so that a part that meets an expired
    // link after a newer one arrived takes the newer one instead of asking.
    uint32_t link = 0;
    // A start was asked while the part's former worker still ran: the part
    // starts when that worker's result has released the slot.
    bool restartWanted = false;
    // Bytes of the part on disk when its worker started, and how many of its
    // runs in a row ended short without adding a byte (a server that answers
    // every range short).
    uint64_t runStartLength = 0;
    int32_t idleRuns = 0;

    bool HoldsWorker(const void* id) const { return state == PVPartState::Running && worker.id == id; }
    bool IsEmpty() const { return state == PVPartState::Empty; }
};

enum PVTransferPhase : int32_t {
    PHASE_IDLE = 0,
    PHASE_DOWNLOAD_INFO = 2,
    PHASE_FOLDER_INFO = 3,
    PHASE_FOLDER_CONTENTS = 4,
    PHASE_SUBFOLDERS = 5,
    PHASE_CREATE_FOLDER = 6,
    PHASE_VERIFY_UPLOADED = 7,
    PHASE_CHILDREN = 8,
};

constexpr int kMostParts = 4;
