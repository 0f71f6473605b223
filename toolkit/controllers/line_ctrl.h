#pragma once
// LineCtrl: places a line view between two points of its frame. ConnectionCtrl: a line that
// joins the right edge of one view to the left edge of another, or two mixer pins; it sends
// with the line views' own type (13), so its commands reach them.

#include <cstdint>

#include "toolkit/controllers/object_ctrl.h"

namespace toolkit {

class MixerCtrl;

class LineCtrl : public ObjectCtrl {
public:
    LineCtrl(MainView* host, int32_t id, const GuiElement* element);
    static ObjectCtrl* Create(MainView* host, int32_t id, const GuiElement* element);

    // The ends in frame pixels; the view becomes visible.
    void SetLine(float x1, float y1, float x2, float y2, int32_t redraw);
    int32_t GetWidth() const { return width; }

protected:
    int32_t width = 1;
};

class ConnectionCtrl : public LineCtrl {
public:
    ConnectionCtrl(MainView* host, int32_t id, const GuiElement* element);
    static ObjectCtrl* Create(MainView* host, int32_t id, const GuiElement* element);

    // 0 when either id has no view; offset shifts the middle segment left.
    int32_t Connect(int32_t firstId, int32_t secondId, int32_t redraw, double offset);
    int32_t ConnectPins(MixerCtrl* mixer, int32_t block1, int32_t pin1, int32_t firstId, int32_t block2,
                        int32_t pin2, int32_t secondId);
    int32_t Disconnect();
    int32_t IsConnected() const { return connected; }
    void SetColor(plat::Argb color, int32_t force);
    int32_t GetFirstId() const { return firstId; }
    int32_t GetSecondId() const { return secondId; }

private:
    int32_t connected = 0;
    int32_t firstId = -1;
    int32_t secondId = -1;
    int32_t pinSpacing = 2;
    plat::Argb color = 0;
};

} // namespace toolkit
