#pragma once
// MixerCtrl: the controller of a mixer view. Blocks, pins and connections live only in the
// view; a pin is addressed by (block, pin, side), side 0 for the left pins, 1 for the right.
// Every operation sends only when the controller is bound.

#include <cstdint>

#include "toolkit/controllers/object_ctrl.h"
#include "toolkit/views/mixer_object.h"

namespace toolkit {

class MixerCtrl : public ObjectCtrl {
public:
    MixerCtrl(MainView* host, int32_t id, const GuiElement* element);
    static ObjectCtrl* Create(MainView* host, int32_t id, const GuiElement* element);

    // pin -1: every pin of that side of the block.
    void SetPinActive(int32_t block, int32_t pin, int32_t active, int32_t side, int32_t redraw);
    void SetConnection(int32_t block1, int32_t pin1, int32_t block2, int32_t pin2, int32_t add);
    // The pin's left edge and vertical centre; 0, 0 when nothing answers.
    void GetPinPoint(int32_t block, int32_t side, int32_t pin, float* x, float* y);
    void SetConnections(MixerConnectionList& list);
    int32_t IsConnected(int32_t block1, int32_t pin1, int32_t block2, int32_t pin2);
    // The pin's inner end (towards the middle) and vertical centre.
    void GetPinInnerPoint(int32_t block, int32_t pin, int32_t side, float* point);
    // The connections at that pin toggle their selection; the others are deselected.
    void SelectPinConnections(int32_t block, int32_t pin, int32_t side);
    void SetPinColor(int32_t block, int32_t pin, int32_t side, plat::Argb color, int32_t redraw);
    int32_t IsPinActive(int32_t block, int32_t pin, int32_t side);
    // block -1: every block.
    void HighlightPin(int32_t block, int32_t pin, int32_t side, int32_t flag);
};

} // namespace toolkit
