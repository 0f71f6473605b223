#pragma once
// MediaGridObject: the view of "grid" elements: a fixed number of equal rows, the first a
// header, each with an optional left icon, a text, and at its right end an icon or a play
// time. The caller fills rows one at a time (command 6); a click on a row with text reports
// the row's two caller values and which part was hit.

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/host/gui_command.h"
#include "toolkit/views/base_object.h"

namespace toolkit {

// The caller's part of a row record, at the start of command 6's 104-byte row block. A text
// address in it is not taken: the text travels behind the block (see GridRowHead).
struct GridRowFields {
    const char16_t* text;
    int32_t leftIcon;  // -1 none
    int32_t rightIcon; // -1 none
    int32_t reserved;
    int32_t playTime; // milliseconds, -1 none
    int32_t valueB;
    int32_t valueA;
    plat::Argb backColor; // -1 none
    plat::Argb textColor;
    plat::Argb lineColor; // -1 none
};
static_assert(sizeof(GridRowFields) <= sizeof(GridRowHead::row));

struct GridRow {
    std::u16string text;
    bool hasText = false;
    int32_t leftIcon = -1, rightIcon = -1;
    int32_t playTime = -1;
    int32_t valueB = -1, valueA = 0;
    plat::Argb backColor = 0, textColor = 0, lineColor = 0;
    plat::RectF leftRect, textRect, rightRect; // set by drawing
    FontSpec font;
};

class MediaGridObject : public BaseObject {
public:
    static constexpr plat::Argb kNone = 0xFFFFFFFF; // a colour of -1

    MediaGridObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
                    const GuiElement& element);

    static ObjectsWnd* Create(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                              const GuiElement& element);

    void Command(const GuiCommand* cmd) override;
    void OnCreate() override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t keys) override;
    void Refresh() override { Paint(nullptr); }
    void Paint(const plat::RectF* clip) override;

    // "01h:02m" from one hour up (hours wrap at 60), else "02m:05s".
    static std::string PlayTimeText(int32_t milliseconds);
    const GridRow& GetRow(int32_t i) const { return rows[static_cast<size_t>(i)]; }
    int32_t GetRowCount() const { return static_cast<int32_t>(rows.size()); }

private:
    struct IconStrip {
        std::u16string file;
        int32_t states = 1;
        int32_t cellWidth = 0, cellHeight = 0;
        ImageEntry* image = nullptr;
    };
    void LoadStrip(IconStrip& strip);
    void SetRow(const GuiCommand* cmd);

    ImageEntry* background = nullptr;
    IconStrip left, right;
    std::vector<GridRow> rows;
    plat::Argb itemBack = 0, itemLine = 0, itemText = 0;
    plat::Argb headerBack = 0, headerLine = 0, headerText = 0;
    plat::Argb selBack = 0, selLine = 0, selText = 0; // kept, not drawn
    FontSpec headerFont, itemFont;
};

} // namespace toolkit
