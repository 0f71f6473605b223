/*
 * Translates calls about blocks, pins and connections into argument structs for the mixer view. No
 * pin or connection state is kept here, so a query sends a command and reads the answer from the
 * struct or from a local that the struct points to. Those pointers refer to stack variables and
 * must not be used once the method has returned.
 */
#include "toolkit/controllers/mixer_ctrl.h"

#include "toolkit/host/gui_command.h"

namespace toolkit {

MixerCtrl::MixerCtrl(MainView* host_, int32_t id_, const GuiElement* element_)
    : ObjectCtrl(host_, id_, kElementMixerBlock, element_) {}

ObjectCtrl* MixerCtrl::Create(MainView* host, int32_t id, const GuiElement* element) {
    return new MixerCtrl(host, id, element);
}

void MixerCtrl::SetPinActive(int32_t block, int32_t pin, int32_t active, int32_t side, int32_t redraw) {
    if (!Bound())
        return;
    // Two levels: the outer struct names the pin and the inner one says what to do with it. The
    // parameter order differs from the field order, so take care when changing either.
    PinActiveRequest r{redraw, active};
    PinActiveArgs a{block, pin, side, &r};
    Send(GUI_SET_PIN_ACTIVE, &a, sizeof a);
}

void MixerCtrl::SetConnection(int32_t block1, int32_t pin1, int32_t block2, int32_t pin2, int32_t add) {
    if (!Bound())
        return;
    ConnectionEnds ends{block1, pin1, block2, pin2, 0};
    ConnectionArgs a{add, 0, 0, &ends};
    Send(GUI_SET_CONNECTION, &a, sizeof a);
}

void MixerCtrl::GetPinPoint(int32_t block, int32_t side, int32_t pin, float* x, float* y) {
    // Starts at zero so that an unbound controller, or a command nobody answers, still gives a
    // defined point.
    float point[2] = {0, 0};
    if (Bound()) {
        PinPointArgs a{block, pin, side, point};
        Send(GUI_GET_PIN_POINT, &a, sizeof a);
    }
    // Either output may be null when the caller wants just one coordinate.
    if (x)
        *x = point[0];
    if (y)
        *y = point[1];
}

void MixerCtrl::SetConnections(MixerConnectionList& list) {
    // The caller's own list is passed, not a copy.
    if (Bound())
        Send(GUI_SET_CONNECTIONS, &list, kConnectionListSize);
}

int32_t MixerCtrl::IsConnected(int32_t block1, int32_t pin1, int32_t block2, int32_t pin2) {
    if (!Bound())
        return 0;
    ConnectionEnds ends{block1, pin1, block2, pin2, 0};
    ConnectionArgs a{0, 0, 0, &ends};
    Send(GUI_FIND_CONNECTION, &a, sizeof a);
    // The flag went in as 0, so no answer reads as not connected.
    return a.flag;
}

void MixerCtrl::GetPinInnerPoint(int32_t block, int32_t pin, int32_t side, float* point) {
    if (!Bound() || !point)
        return;
    PinPointArgs a{block, pin, side, point};
    Send(GUI_GET_PIN_INNER_POINT, &a, sizeof a);
}

void MixerCtrl::SelectPinConnections(int32_t block, int32_t pin, int32_t side) {
    if (!Bound())
        return;
    // The key has a slot pair for each end, with -1 in the pair not asked about. Block 2, pin 3
    // gives {2, 3, -1, -1, 0} for side 0 and {-1, -1, 2, 3, 0} for any other side.
    int32_t k[5] = {block, pin, -1, -1, 0};
    if (side != 0) {
        k[0] = k[1] = -1;
        k[2] = block;
        k[3] = pin;
    }
    Send(GUI_SELECT_PIN_CONNECTIONS, k, sizeof k);
}

void MixerCtrl::SetPinColor(int32_t block, int32_t pin, int32_t side, plat::Argb color, int32_t redraw) {
    if (!Bound())
        return;
    PinColorRequest r{redraw, color};
    PinColorArgs a{block, pin, side, &r};
    Send(GUI_SET_PIN_COLOR, &a, sizeof a);
}

int32_t MixerCtrl::IsPinActive(int32_t block, int32_t pin, int32_t side) {
    // Stays 0, meaning inactive, when unbound or unanswered.
    int32_t active = 0;
    if (Bound()) {
        PinQueryArgs a{block, pin, side, &active};
        Send(GUI_GET_PIN_ACTIVE, &a, sizeof a);
    }
    return active;
}

void MixerCtrl::HighlightPin(int32_t block, int32_t pin, int32_t side, int32_t flag) {
    if (!Bound())
        return;
    PinHighlightArgs a{block, pin, side, &flag};
    Send(GUI_HIGHLIGHT_PIN, &a, sizeof a);
}

} // namespace toolkit
