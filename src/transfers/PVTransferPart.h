#pragma once

// One part slot of a transfer and the request phases of a transfer.

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

class PVWorkerControl;

// What a part slot holds.
enum class PVPartState {
    Empty,    // no worker runs for the part
    Running,  // a worker runs for it; the slot holds its control block
    WaitingForNewLink,
};

// Whether a download's size is one a file can have: a negative size read as
// unsigned, or one past the largest file offset (the service's reply reader
// gives its largest number for those), is not; nothing is made for it.
constexpr bool IsFileSize(uint64_t size) {
    return size < static_cast<uint64_t>(INT64_MAX);
}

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

constexpr int kMostParts = 4;

// The part slots of a transfer, made when a slot is first written: most
// transfers of a long list never run. A loop over slots never made sees
// none, as a loop over empty slots would change nothing; read by index,
// such a slot is empty.
class PVTransferParts {
public:
    using Slots = std::array<PVTransferPart, kMostParts>;

    static constexpr size_t size() { return kMostParts; }
    PVTransferPart& operator[](size_t index) { return Made()[index]; }
    const PVTransferPart& operator[](size_t index) const { return m_slots ? (*m_slots)[index] : Empty(); }
    const PVTransferPart& at(size_t index) const {
        if (index >= kMostParts) {
            throw std::out_of_range("part slot");
        }
        return (*this)[index];
    }
    PVTransferPart* begin() { return m_slots ? m_slots->data() : nullptr; }
    PVTransferPart* end() { return m_slots ? m_slots->data() + kMostParts : nullptr; }
    const PVTransferPart* begin() const { return m_slots ? m_slots->data() : nullptr; }
    const PVTransferPart* end() const { return m_slots ? m_slots->data() + kMostParts : nullptr; }
    // Every slot empty.
    void Clear() { m_slots.reset(); }

private:
    Slots& Made() {
        if (!m_slots) {
            m_slots = std::make_unique<Slots>();
        }
        return *m_slots;
    }
    static const PVTransferPart& Empty() {
        static const PVTransferPart empty;
        return empty;
    }

    std::unique_ptr<Slots> m_slots;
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
