#pragma once
// Pauses on the GUI thread that keep its message loop served.

#include <functional>

namespace measure {

// Dispatches this thread's messages for about ms milliseconds. A quit message stops the
// serving (it is posted again for the enclosing loop) and the rest of the time is slept.
void ServeMessagesFor(int ms);

// Serves messages as above until done() holds, asked at once and then every pollMs, for at
// most ms milliseconds. True when done() held.
bool ServeMessagesUntil(const std::function<bool()>& done, int ms, int pollMs = 2);

} // namespace measure
