#pragma once
// The simulated unit's measurement jobs: command 0xC4 with its start bit begins a job of the
// kind in bits 0-2, and the channel status (0xD4) reports it done (or failed) after a number
// of status reads. The PC polls the status on its timer, so a job's length is counted on the
// PC's clock: on the virtual clock of the headless display it is exact. Kind 0 stops any job.

#include "tests/sim/unit/sim_unit.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace sim {

class UnitJobs {
public:
    // Wraps the unit's 0xC4 and 0xD4 answers; install it after the reads and writes.
    explicit UnitJobs(SimUnit& unit);

    enum class Outcome {
        Done,   // the job's done bit
        Failed, // the input-level job's failure bit (other kinds: no bit at all)
        Never,  // the job runs on and never reports
    };
    struct Plan {
        int polls = 2; // status reads before it reports
        Outcome outcome = Outcome::Done;
    };
    // How the jobs of a kind (0-7) run from their next start on.
    void SetPlan(int kind, Plan plan);
    // The next starts of a job (bit 3 set, kind not 0) are answered with an error byte
    // instead of the acknowledgement, and start nothing.
    void RefuseStarts(bool refuse);

    struct Start {
        int kind = 0;
        int parameter = 0; // bits 4-7
    };
    // Called with the job's kind as a job first reports done, before that status reply goes
    // out: the unit's results are in place for the reads that follow it.
    using Results = std::function<void(int kind)>;
    void SetResults(Results results);

    // Every start the unit took, in order.
    std::vector<Start> Starts() const;
    // The kind of the job under way (-1 none) and whether it has reported.
    int Running() const;
    bool Reported() const;

private:
    std::vector<uint8_t> OnMode(const std::vector<uint8_t>& q);
    std::vector<uint8_t> OnStatus(const std::vector<uint8_t>& q);

    SimUnit::Handler mode_, status_;
    mutable std::mutex mutex_;
    std::array<Plan, 8> plans_{};
    bool refuse_ = false;
    std::vector<Start> starts_;
    int running_ = -1;
    int pollsLeft_ = 0;
    Results results_;
    bool resultsGiven_ = false;
};

} // namespace sim
