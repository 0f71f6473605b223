#pragma once
// Thread scheduling: a worker that does an audio thread's work in its period runs at that
// thread's real-time priority, or it is starved by ordinary threads on a loaded machine.

namespace plat {

struct Scheduling {
    int policy = 0; // the system's policy (SCHED_OTHER, SCHED_FIFO, SCHED_RR, ...)
    int priority = 0;
    bool Realtime() const;
};

// The calling thread's scheduling.
Scheduling CurrentScheduling();

// Gives the calling thread the real-time policy of the thread whose scheduling is given, one
// priority below it, so that the audio thread always comes first. Leaves the thread as it is when
// the one given is not real-time; false when the system refuses.
bool RunJustBelow(const Scheduling& audio);

} // namespace plat
