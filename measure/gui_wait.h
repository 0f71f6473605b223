#pragma once
// Pauses on the GUI thread that keep its message loop served.

namespace measure {

// Dispatches this thread's messages for about ms milliseconds. A quit message stops the
// serving (it is posted again for the enclosing loop) and the rest of the time is slept.
void ServeMessagesFor(int ms);

} // namespace measure
