// Minimal forms of panel operations whose full forms land with the panel operations.
#include "app/quenta2_app.h"

namespace app {

void Quenta2App::MarkModified() {
    modified_ = 1;
}

void Quenta2App::RefreshAllPanels() {}

void Quenta2App::RefreshDelays() {}

void Quenta2App::RedrawEqCurves() {}

void Quenta2App::RequestEqLink(InputChannelEq* position, int memory, int state, int ask) {
    (void)position, (void)memory, (void)state, (void)ask;
}

} // namespace app
