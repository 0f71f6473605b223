#pragma once
// MixerObject: the view of "MixerBlock" elements: a routing diagram of blocks stacked from
// top to bottom, each with pins on the left and right edges, and connections from a left
// pin to a right pin drawn as rounded elbows through the middle, each source block in a
// lane of its own. It highlights the pin under the pointer and reports presses, releases
// and double clicks on it.
//
// A connection may name the block above the first (negative) or below the last (at or past
// the count): it is drawn one block pitch beyond. A connection the view cannot place (such a
// block with fewer than two blocks to measure the pitch, or a pin the side does not have)
// draws nothing.

#include <cstdint>
#include <vector>

#include "base/zebilinkedlist.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/views/base_object.h"

namespace toolkit {

// From block, from pin (a left pin), to block, to pin (a right pin); spare is the selected flag.
using MixerConnection = ConnectionEnds;
// The payload of command 55.
using MixerConnectionList = ZeBiStructList<MixerConnection>;

struct MixerPin {
    plat::RectF rect;
    int32_t active = 0;
    plat::Argb color = 0;
    int32_t shown = 0;
};

class MixerObject : public BaseObject {
public:
    MixerObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
                const GuiElement& element);

    static ObjectsWnd* Create(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                              const GuiElement& element);

    void Command(const GuiCommand* cmd) override;
    void OnCreate() override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t keys) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t keys) override;
    void OnLButtonDblClk(int32_t x, int32_t y, uint32_t keys) override;
    int32_t OnMouseMove(int32_t x, int32_t y, uint32_t keys) override;
    void OnMouseEnter(int32_t x, int32_t y, uint32_t keys) override;
    void OnMouseLeave() override;
    void Paint(const plat::RectF* clip) override;

    // ---- for tests ----
    const MixerPin& GetPin(int32_t block, int32_t pin, int32_t side) const;
    const std::vector<MixerConnection>& GetConnections() const { return connections; }
    void GetHighlight(int32_t side, int32_t* block, int32_t* pin) const;
    // Where the last paint drew a connection: its lane x, or NaN when it was not drawn.
    float GetLaneX(size_t connection) const;

private:
    std::vector<MixerPin>& Pins(int32_t side) { return side == 0 ? leftPins : rightPins; }
    const std::vector<MixerPin>& Pins(int32_t side) const { return side == 0 ? leftPins : rightPins; }
    int32_t PinCount(int32_t side) const { return side == 0 ? leftCount : rightCount; }
    MixerPin* Pin(int32_t block, int32_t pin, int32_t side);
    void LayOut(int32_t block, int32_t side);
    void Highlight(int32_t block, int32_t pin, int32_t side, int32_t on);
    void DrawPins(plat::Canvas& canvas, int32_t block, int32_t side, const plat::RectF& area);
    // False when the connection cannot be placed.
    bool Ends(const MixerConnection& c, plat::PointF* from, plat::PointF* to, int32_t* fromBlock) const;
    void DrawConnection(plat::Canvas& canvas, const MixerConnection& c, size_t index);
    void RepaintGrown(float by);
    bool HasConnectionAt(int32_t block, int32_t pin, int32_t side) const;

    int32_t pinLength = 3;
    int32_t pinRadius = 3;
    std::vector<float> blockTops; // pixels below the top until creation, fractions after
    bool topsRelative = false;
    int32_t blockHeight = 1;
    plat::Argb highlightColor = 0xFFFF0000;
    int32_t lineWidth = 1;
    int32_t tolerance = 5;
    float relPinLength = 0, relPinRadius = 0, relBlockHeight = 0;
    int32_t blockCount = 1;
    int32_t leftCount = 2, rightCount = 2;
    std::vector<MixerPin> leftPins, rightPins; // block-major
    int32_t highlightPin[2] = {-1, -1};
    int32_t highlightBlock[2] = {-1, -1};
    std::vector<MixerConnection> connections;
    std::vector<float> laneX;
};

} // namespace toolkit
