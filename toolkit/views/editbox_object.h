#pragma once
// EditboxObject: the view of element type 18, a native edit control (our drawn one, see
// platform/controls/edit_box.h) that a controller opens over another view for in-place
// editing. Enter, a click elsewhere or the loss of the focus accept the typed text; Escape
// cancels and reports the text the box was opened with. Either way the text goes to the
// host's text-entered event and the box hides again, unless the element keeps it visible.
//
// The control itself limits typing to the box's capacity, so what the user sees is what
// the host gets: no character is dropped when the text is read back.

#include <functional>
#include <string>

#include "platform/controls/edit_box.h"
#include "toolkit/views/base_object.h"

namespace toolkit {

struct EditRequest;

// Whether an on-screen keyboard is shown now (the focus moves to it while the user types,
// which must not end the edit). The desktop this program runs on has none: the default
// answers false. Tests and a platform with such a keyboard plug in their own probe.
void SetTouchKeyboardProbe(std::function<bool()> probe);
int32_t IsTouchKeyboardShown();

class EditboxObject : public BaseObject {
public:
    EditboxObject(ImageCache* imageCache, MainView* host, int32_t id, ObjectsWnd* parent,
                  const GuiElement& element);
    ~EditboxObject() override;

    void Command(const GuiCommand* cmd) override;
    void OnParentResize(int32_t width, int32_t height, int32_t code) override;
    void OnCreate() override;
    void OnMouseWheel(int32_t x, int32_t y, plat::WParam wParam) override;
    void OnKillFocus(plat::Hwnd) override {}
    int32_t OnKeyDown(plat::WParam key, plat::LParam data) override;
    void OnCommand(plat::WParam wParam, plat::LParam lParam) override;
    void Refresh() override {}
    void Paint(const plat::RectF*) override {}
    void PaintSnapshot(plat::Surface& target) override;

    void Accept();
    void Cancel();
    // True while Cancel reports the opening text: a host that takes each text as an edit can
    // tell an Escape from an accept of the same text.
    bool IsCancelling() const { return cancelling; }

    plat::Hwnd GetEditWindow() const { return editWindow; }
    int32_t GetCapacity() const { return capacity; }
    const plat::EditFont& GetOpeningFont() const { return openingFont; }
    const plat::EditFont& GetElementFont() const { return elementFont; }

private:
    static plat::LResult EditboxWndProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam,
                                        plat::LParam lParam);
    void Open(const EditRequest& request);
    void Close();
    // The window text into the text buffer, at most capacity - 1 characters.
    void ReadText();
    void PlaceWindow();
    void MakeFonts(float scale);

    int32_t alwaysVisible = 0;
    int32_t alignment = 0;
    int32_t fontHeight = 14;
    std::u16string fontName = u"Arial";
    int32_t textQuality = 5;
    plat::EditFont openingFont;
    plat::EditFont elementFont;
    plat::Hwnd editWindow = 0;
    int32_t capacity = 1;
    std::u16string textBuffer;
    std::u16string previousText;
    int32_t password = 0;
    int32_t onlyDigits = 0;
    plat::RectF creationRect;
    bool ending = false; // Accept or Cancel under way: the focus change they cause ends nothing
    bool cancelling = false;
};

ObjectsWnd* CreateEditboxObject(ImageCache* imageCache, MainView* host, ObjectsWnd* parent,
                                const GuiElement& element);

} // namespace toolkit
