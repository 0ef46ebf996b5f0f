/*
 * Queues the faults a test asks for and turns those that match a request into a FaultPlan. The
 * setters each fill one Switch and pass it to Add; Take matches and spends switches under the
 * mutex and returns copies, so the plan needs no lock afterwards. Delays, stalls and holds all
 * sleep on one condition variable, and every change to their counters or generations wakes all
 * sleepers, whose predicates decide who goes on. ReshapeFileReply works apart from that state, on
 * a plan and a finished reply.
 */
#include "FaultSwitches.h"

#include <algorithm>

#include "FileBody.h"
#include "MethodRegistry.h"

namespace pvlocal {

// A count of zero must be dropped here: Take removes a switch only when a positive count falls to
// zero, so a stored zero would act on every matching request, just as a negative count does.
void FaultSwitches::Add(Switch fault) {
    if (fault.remaining == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches.push_back(std::move(fault));
}

void FaultSwitches::FailNext(int http_status, int count, RequestMatch match) {
    AnswerNext(http_status, "Injected failure\n", "text/plain", count, std::move(match));
}

void FaultSwitches::AnswerNext(int http_status, std::string body, std::string content_type, int count,
                               RequestMatch match) {
    Switch fault{Kind::kFail, std::move(match), count};
    fault.status = http_status;
    fault.body = std::move(body);
    fault.content_type = std::move(content_type);
    Add(std::move(fault));
}

void FaultSwitches::RedirectNext(int http_status, std::string location, int count, RequestMatch match) {
    Switch fault{Kind::kRedirect, std::move(match), count};
    fault.status = http_status;
    fault.location = std::move(location);
    Add(std::move(fault));
}

void FaultSwitches::DelayNext(std::chrono::milliseconds delay, int count, RequestMatch match) {
    Switch fault{Kind::kDelay, std::move(match), count};
    fault.delay = delay;
    Add(std::move(fault));
}

void FaultSwitches::StallNext(int count, RequestMatch match, uint64_t after_bytes) {
    Switch fault{Kind::kStall, std::move(match), count};
    fault.bytes = after_bytes;
    Add(std::move(fault));
}

void FaultSwitches::CutAfterBytes(uint64_t bytes, int count, RequestMatch match) {
    Switch fault{Kind::kCut, std::move(match), count};
    fault.bytes = bytes;
    Add(std::move(fault));
}

void FaultSwitches::IgnoreRangeNext(int count, RequestMatch match) {
    Add(Switch{Kind::kIgnoreRange, std::move(match), count});
}

void FaultSwitches::TrickleNext(uint64_t bytes, std::chrono::milliseconds step, int count,
                                RequestMatch match) {
    Switch fault{Kind::kTrickle, std::move(match), count};
    fault.bytes = bytes;
    fault.delay = step;
    Add(std::move(fault));
}

void FaultSwitches::ShortRangeNext(uint64_t bytes, bool at_end_only, int count, RequestMatch match) {
    Switch fault{Kind::kShortRange, std::move(match), count};
    fault.bytes = bytes;
    // A short range needs no HTTP status, so the field carries the at_end_only flag; Take turns it
    // back into a bool.
    fault.status = at_end_only ? 1 : 0;
    Add(std::move(fault));
}

void FaultSwitches::LongerFileNext(uint64_t bytes, int count, RequestMatch match) {
    Switch fault{Kind::kLongerFile, std::move(match), count};
    fault.bytes = bytes;
    Add(std::move(fault));
}

void FaultSwitches::HoldNext(std::string tag, int count, RequestMatch match, std::string query_key,
                             std::string query_value) {
    Switch fault{Kind::kHold, std::move(match), count};
    // For a hold, the location field carries the tag, and Take copies it into plan.hold.
    fault.location = std::move(tag);
    fault.query = {std::move(query_key), std::move(query_value)};
    Add(std::move(fault));
}

// Raising the generation releases the replies held under the tag at this moment. One that arrives
// later reads the new number and waits for the next release, so a release is not saved up for it.
void FaultSwitches::ReleaseHeld(const std::string& tag) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_hold_generation[tag];
    m_wake.notify_all();
}

bool FaultSwitches::WaitForHeld(const std::string& tag, size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_held counts the replies waiting now, not those held in the past, so a reply that has
    // already been let go no longer counts towards `count`.
    return m_wake.wait_for(lock, timeout, [&] { return m_held[tag] >= count; });
}

void FaultSwitches::HoldTagged(const std::string& tag) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The generation is read under the same lock that the wait gives up, so no release can slip in
    // between. A reply that reads 3 sleeps until the number differs, and waking for another tag's
    // release or a new arrival sends it back to sleep.
    const uint64_t generation = m_hold_generation[tag];
    ++m_held[tag];
    m_wake.notify_all();
    m_wake.wait(lock, [&] { return m_shutdown || m_hold_generation[tag] != generation; });
    --m_held[tag];
}

void FaultSwitches::ReleaseStalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_release_generation;
    m_wake.notify_all();
}

bool FaultSwitches::WaitForStalls(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_wake.wait_for(lock, timeout, [&] { return m_stalled >= count; });
}

size_t FaultSwitches::StalledNow() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stalled;
}

// Affects only switches not yet taken: a plan already handed out keeps its faults, and replies now
// waiting stay held until they are released or the service shuts down.
void FaultSwitches::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches.clear();
}

// All conditions must hold together. The path needs only to begin with the prefix, and an empty
// prefix fits any path; the query pair must be equal in both key and value.
bool FaultSwitches::Matches(const Switch& fault, const RequestFacts& facts) {
    const RequestMatch& match = fault.match;
    return (match.http_method.empty() || match.http_method == facts.http_method) &&
           (match.host.empty() || match.host == facts.host) &&
           facts.path.compare(0, match.path_prefix.size(), match.path_prefix) == 0 &&
           (match.rest_method.empty() || match.rest_method == facts.rest_method) &&
           (fault.query.first.empty() ||
            std::find(facts.query.begin(), facts.query.end(), fault.query) != facts.query.end());
}

// Goes through the switches in the order they were set, so different kinds can combine in one
// plan. With FailNext(500) and then FailNext(503), each with count 1, the first matching request
// gets 500 and the second 503.
FaultPlan FaultSwitches::Take(const RequestFacts& facts) {
    std::lock_guard<std::mutex> lock(m_mutex);
    FaultPlan plan;
    // Each kind of switch acts once per request: the first matching switch of a kind
    // is spent, later ones of the same kind wait for later requests.
    bool taken[static_cast<size_t>(Kind::kCount)] = {};
    for (auto it = m_switches.begin(); it != m_switches.end();) {
        Switch& fault = *it;
        const auto index = static_cast<size_t>(fault.kind);
        if (taken[index] || !Matches(fault, facts)) {
            ++it;
            continue;
        }
        taken[index] = true;
        switch (fault.kind) {
            case Kind::kFail:
                plan.answer = CannedAnswer{fault.status, fault.body, fault.content_type};
                break;
            case Kind::kRedirect:
                plan.redirect = std::make_pair(fault.status, fault.location);
                break;
            case Kind::kDelay:
                plan.delay = fault.delay;
                break;
            case Kind::kStall:
                plan.stall_after = fault.bytes;
                break;
            case Kind::kCut:
                plan.cut_after = fault.bytes;
                break;
            case Kind::kIgnoreRange:
                plan.ignore_range = true;
                break;
            case Kind::kTrickle:
                plan.trickle = std::make_pair(fault.bytes, fault.delay);
                break;
            case Kind::kHold:
                plan.hold = fault.location;
                break;
            case Kind::kShortRange:
                plan.short_range = std::make_pair(fault.bytes, fault.status != 0);
                break;
            case Kind::kLongerFile:
                plan.longer_by = fault.bytes;
                break;
            case Kind::kCount:
                break;
        }
        // Negative counts skip the decrement and stay until Clear. erase already returns the next
        // element, so the iterator advances only in the other branch.
        if (fault.remaining > 0 && --fault.remaining == 0) {
            it = m_switches.erase(it);
        } else {
            ++it;
        }
    }
    return plan;
}

bool FaultSwitches::WaitForDelays(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_wake.wait_for(lock, timeout, [&] { return m_delayed >= count; });
}

bool FaultSwitches::Delay(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_delayed;
    m_wake.notify_all();
    // Only a shutdown ends the delay early. Notifications meant for stalls or holds wake this
    // thread too, but the predicate sends it back for the rest of the time.
    m_wake.wait_for(lock, delay, [&] { return m_shutdown; });
    --m_delayed;
    return !m_shutdown;
}

void FaultSwitches::HoldStalled() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Works like HoldTagged but with one generation for all stalls, so a single ReleaseStalls
    // frees every reply stalled at that moment, and none that stalls afterwards.
    const uint64_t generation = m_release_generation;
    ++m_stalled;
    m_wake.notify_all();
    m_wake.wait(lock, [&] { return m_shutdown || m_release_generation != generation; });
    --m_stalled;
}

// The shutdown flag stays set until this call; without it, each delay or hold of a restarted
// service would end at once.
void FaultSwitches::Resume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shutdown = false;
}

void FaultSwitches::Shutdown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shutdown = true;
    m_wake.notify_all();
}

// Changes a reply only if it has file data. The longer total is applied first, so that a shortened
// range then keeps it: for bytes 900-999 of a 1000-byte file, longer by 5 and short by 10, the
// header becomes "bytes 900-989/1005".
void ReshapeFileReply(const FaultPlan& plan, HttpReply& reply) {
    if (!reply.data || (!plan.short_range && !plan.longer_by)) {
        return;
    }
    std::string* range = nullptr;
    for (auto& header : reply.headers) {
        if (header.first == "Content-Range") {
            range = &header.second;
        }
    }
    // This is the stored size, taken before any lengthening; the at-end test below compares
    // against it, so a range reaching the real end still counts as the last one.
    const uint64_t size = reply.data->size();
    if (plan.longer_by) {
        if (reply.status == 206 && range != nullptr) {
            *range = range->substr(0, range->find('/') + 1) + std::to_string(size + *plan.longer_by);
        } else if (reply.status == 200 && reply.offset == 0 && reply.length == size) {
            // The extra bytes go into a copy in memory, because the stored body is shared and
            // constant. The whole file is loaded for this.
            std::string bytes = reply.data->ReadAll();
            bytes.append(*plan.longer_by, 'L');
            const uint64_t longer = bytes.size();
            reply.SetSlice(FileBody::InMemory(std::move(bytes)), 0, longer, reply.content_type);
        }
    }
    if (plan.short_range && reply.status == 206 && range != nullptr && reply.length > 0) {
        const uint64_t first = reply.offset;
        if (plan.short_range->second && first + reply.length != size) {
            return;
        }
        const uint64_t cut = plan.short_range->first;
        // A cut as long as the range or longer gives 0 instead of wrapping below zero. With first
        // at 500, keep 0 yields "bytes 500-499", while a range starting at 0 keeps one byte and
        // reads "bytes 0-0".
        uint64_t keep = reply.length > cut ? reply.length - cut : 0;
        if (keep == 0 && first == 0) {
            keep = 1;  // "bytes 0--1" cannot be written
        }
        reply.length = keep;
        *range = "bytes " + std::to_string(first) + "-" + std::to_string(first + keep - 1) +
                 range->substr(range->find('/'));
    }
}

}  // namespace pvlocal
