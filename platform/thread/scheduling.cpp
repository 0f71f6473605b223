/*
 * Reads the calling thread's policy and priority, and puts a worker under an audio thread's
 * real-time policy.
 */
#include "platform/thread/scheduling.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace plat {

bool Scheduling::Realtime() const {
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

Scheduling CurrentScheduling() {
    Scheduling s;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &s.policy, &param) == 0)
        s.priority = param.sched_priority;
    return s;
}

bool RunJustBelow(const Scheduling& audio) {
    if (!audio.Realtime())
        return true;
    sched_param param{};
    // The minimum keeps the request valid: on Linux SCHED_FIFO priority 10 gives 9, but 1 stays 1.
    param.sched_priority = std::max(sched_get_priority_min(audio.policy), audio.priority - 1);
    return pthread_setschedparam(pthread_self(), audio.policy, &param) == 0;
}

} // namespace plat
