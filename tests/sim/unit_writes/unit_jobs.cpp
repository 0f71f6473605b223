/*
 * Puts two handlers in front of the unit's 0xC4 and 0xD4 answers, so that a started job counts
 * down on status reads and then shows up as a bit in the status reply. OnMode records the start
 * and loads the countdown from the kind's plan; OnStatus uses it up and then sets the bit. The
 * handlers found at construction are kept and supply the replies, except for a refused start, so
 * they have to be installed first. One mutex guards plans and progress.
 */
#include "tests/sim/unit_writes/unit_jobs.h"

namespace sim {

namespace {

constexpr uint8_t kOpMode = 0xC4;
constexpr uint8_t kOpStatus = 0xD4;
constexpr uint8_t kRefused = 0x5F;

// The status bit (reply byte, bit) that reports a job of the kind done; byte 0 is the reply code.
bool DoneBit(int kind, int* byte, int* bit) {
    switch (kind) {
    case 1: // de-equalisation, with and without phase analysis, and phase compensation
    case 5:
    case 6:
        *byte = 1, *bit = 4;
        return true;
    case 2: // input levels
        *byte = 5, *bit = 7;
        return true;
    case 3: // automatic input switch
        *byte = 1, *bit = 3;
        return true;
    case 4: // delay and polarity
        *byte = 3, *bit = 5;
        return true;
    default:
        return false;
    }
}

} // namespace

// The old handlers are fetched in the initialiser list, before SetHandler replaces them. The new
// ones capture this, so the object must live as long as the unit can call them.
UnitJobs::UnitJobs(SimUnit& unit) : mode_(unit.GetHandler(kOpMode)), status_(unit.GetHandler(kOpStatus)) {
    unit.SetHandler(kOpMode, [this](const std::vector<uint8_t>& q) { return OnMode(q); });
    unit.SetHandler(kOpStatus, [this](const std::vector<uint8_t>& q) { return OnStatus(q); });
}

void UnitJobs::SetPlan(int kind, Plan plan) {
    std::lock_guard<std::mutex> lock(mutex_);
    plans_[static_cast<size_t>(kind & 7)] = plan;
}

void UnitJobs::SetResults(Results results) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_ = std::move(results);
}

void UnitJobs::RefuseStarts(bool refuse) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuse_ = refuse;
}

std::vector<UnitJobs::Start> UnitJobs::Starts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return starts_;
}

int UnitJobs::Running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool UnitJobs::Reported() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ >= 0 && pollsLeft_ == 0;
}

std::vector<uint8_t> UnitJobs::OnMode(const std::vector<uint8_t>& q) {
    if (q.size() >= 2) {
        // For example 0x2A starts kind 2 with parameter 2.
        const int kind = q[1] & 7;
        const bool start = (q[1] & 8) != 0;
        std::lock_guard<std::mutex> lock(mutex_);
        // A refusal returns before running_ changes, so a job already under way goes on.
        if (start && kind != 0 && refuse_)
            return {kRefused};
        running_ = -1;
        if (start && kind != 0) {
            starts_.push_back({kind, q[1] >> 4});
            running_ = kind;
            pollsLeft_ = plans_[static_cast<size_t>(kind)].polls;
            resultsGiven_ = false;
        }
    }
    return mode_ ? mode_(q) : std::vector<uint8_t>{};
}

std::vector<uint8_t> UnitJobs::OnStatus(const std::vector<uint8_t>& q) {
    std::vector<uint8_t> reply = status_ ? status_(q) : std::vector<uint8_t>{};
    Results results;
    int kind = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_ < 0)
            return reply;
        // With polls at 2, two reads go out unchanged and the third carries the bit.
        if (pollsLeft_ > 0) {
            --pollsLeft_;
            return reply;
        }
        const Outcome outcome = plans_[static_cast<size_t>(running_)].outcome;
        int byte = 0, bit = 0;
        if (outcome == Outcome::Never || !DoneBit(running_, &byte, &bit))
            return reply;
        if (outcome == Outcome::Failed) {
            if (running_ != 2)
                return reply;
            bit = 6;
        } else if (!resultsGiven_) {
            // The bit is set again on later reads, but the callback runs once per start.
            resultsGiven_ = true;
            results = results_;
            kind = running_;
        }
        if (static_cast<size_t>(byte) < reply.size())
            reply[static_cast<size_t>(byte)] =
                static_cast<uint8_t>(reply[static_cast<size_t>(byte)] | (1u << bit));
    }
    // Outside the lock: the results are written through the unit's other handlers.
    if (results)
        results(kind);
    return reply;
}

} // namespace sim
