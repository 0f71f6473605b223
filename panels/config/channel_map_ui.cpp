// The channel list: ten rows of the output list (13 channels, 26 with two units), scrolled by
// the slider, its buttons, the wheel and the arrow keys. Rows select outputs, make one the
// current output and toggle switch A.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "app/docked_panel_ui.h"
#include "app/quenta2_app.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "toolkit/views/objects_wnd.h"

namespace app {
namespace {

constexpr int kRows = 10;
// The rows' groups, one per 0x100 from the highlights to the cursors; the low byte is the row.
constexpr int32_t kRowGroupFirst = ids::ChannelMap::HighlightN.first;
constexpr int32_t kRowGroupEnd = ids::ChannelMap::CursorN.first + 0x100;
constexpr int kLabelTrimMark = 15;

// The add (arrow and plus) and remove (arrow and minus) cursors of a Ctrl selection.
class SelectionCursors {
public:
    // Both cursors are drawn once and live as long as the panel, so hovering only picks a handle.
    SelectionCursors() : add_(Make(true)), remove_(Make(false)) {}
    ~SelectionCursors() {
        plat::DestroyCursor(add_);
        plat::DestroyCursor(remove_);
    }
    // A copy would hold the same two handles and destroy them a second time.
    SelectionCursors(const SelectionCursors&) = delete;
    SelectionCursors& operator=(const SelectionCursors&) = delete;
    plat::Hcursor Add() const { return add_; }
    plat::Hcursor Remove() const { return remove_; }

private:
    static constexpr int kSize = 32;
    static plat::Hcursor Make(bool plus) {
        // The arrow: '#' outline, '.' fill.
        static constexpr const char* kArrow[] = {
            "#",        "##",       "#.#",       "#..#",       "#...#",       "#....#",
            "#.....#",  "#......#", "#.......#", "#........#", "#.....#####", "#..#..#",
            "#.# #..#", "##  #..#", "#    #..#", "     #..#",  "      ##",
        };
        // Starts as all zeros, which means alpha 0: pixels that neither the arrow nor the sign
        // covers stay transparent.
        std::array<uint32_t, kSize * kSize> argb{};
        auto put = [&](int x, int y, uint32_t c) {
            if (x >= 0 && x < kSize && y >= 0 && y < kSize)
                argb[static_cast<size_t>(y * kSize + x)] = c;
        };
        constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;
        // The rows of the arrow differ in length, so the inner loop runs to each string's
        // terminating zero. A space inside a row is skipped and leaves its pixel transparent.
        for (int y = 0; y < static_cast<int>(std::size(kArrow)); ++y)
            for (int x = 0; kArrow[y][x]; ++x)
                if (kArrow[y][x] != ' ')
                    put(x, y, kArrow[y][x] == '#' ? kBlack : kWhite);
        // The sign in a white box with a black rim, below right of the tip.
        constexpr int x0 = 14, y0 = 16, side = 11;
        // The box covers x 14 to 24 and y 16 to 26, inside the 32 pixel square. Its middle is 11 /
        // 2 = 5, and both bars run from 2 to 8, which leaves a white gap of one pixel to the rim.
        // Minus draws only the horizontal bar.
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const bool rim = x == 0 || y == 0 || x == side - 1 || y == side - 1;
                const bool bar = (y == side / 2 && x >= 2 && x <= side - 3) ||
                                 (plus && x == side / 2 && y >= 2 && y <= side - 3);
                put(x0 + x, y0 + y, rim || bar ? kBlack : kWhite);
            }
        return plat::CreateCursor(kSize, kSize, 0, 0, argb.data());
    }

    plat::Hcursor add_;
    plat::Hcursor remove_;
};

// The ten rows are a window onto the output list: row r shows entry first_ + r. Whatever scrolls
// changes first_ and then calls Refresh, which brings the slider, the rows and the highlights into
// line. Rows and list entries are different indexes; editRow_ and cursorRow_ are rows.
class ChannelMapUI : public DockedPanelUI, public ChannelMapService {
public:
    ChannelMapUI(Quenta2App* application, int32_t id)
        : DockedPanelUI(application, id, {u"0000000000000302"}) {
        highlight_ = Kit().AddRange<toolkit::MultiStateCtrl>(ids::ChannelMap::Highlight1, kRows);
        switchA_ = Kit().AddRange<toolkit::MultiStateCtrl>(ids::ChannelMap::SwitchA1, kRows);
        name_ = Kit().AddRange<toolkit::TextLineCtrl>(ids::ChannelMap::Name1, kRows);
        trim_ = Kit().AddRange<toolkit::TextLineCtrl>(ids::ChannelMap::TrimMark1, kRows);
        edit_ = Kit().AddRange<toolkit::TextLineCtrl>(ids::ChannelMap::Edit1, kRows);
        cursor_ = Kit().AddRange<toolkit::MultiStateCtrl>(ids::ChannelMap::Cursor1, kRows);
        up_ = Kit().Add<toolkit::MultiStateCtrl>(ids::ChannelMap::ScrollUp);
        down_ = Kit().Add<toolkit::MultiStateCtrl>(ids::ChannelMap::ScrollDown);
        multi_ = Kit().Add<toolkit::MultiStateCtrl>(ids::ChannelMap::MultiSelect);
        link_ = Kit().Add<toolkit::MultiStateCtrl>(ids::ChannelMap::LinkLevel);
        slider_ = Kit().Add<toolkit::SliderCtrl>(ids::ChannelMap::Scroll);
        const std::u16string trimText = application ? application->LabelText(kLabelTrimMark) : u"fds";
        for (int r = 0; r < kRows; ++r) {
            trim_[static_cast<size_t>(r)]->SetText(trimText);
            edit_[static_cast<size_t>(r)]->SetText(u"");
        }
        // Set here as well as in UpdateScrollRange, which returns early while the size is
        // unchanged and would then never give the slider its first range. A list of 13 gives 3,
        // the highest value first_ may take.
        largest_ = ListSize() - kRows;
        // The slider works with negated positions: 0 is the top of the list and -largest_ its end.
        slider_->SetRange(-largest_, 0);

        Kit().Click(ids::ChannelMap::MultiSelect, 1, [this](const ControlEvent&) { ToggleMultiSelect(); });
        Kit().Click(ids::ChannelMap::LinkLevel, 1, [this](const ControlEvent&) {
            level_ = level_ ? 0 : 1;
            RefreshRows();
        });
        Kit().Click(
            ids::ChannelMap::Edit1, kRows, [this](const ControlEvent& e) { MakeCurrent(e.index); },
            toolkit::kElementTextLine);
        Kit().Click(ids::ChannelMap::SwitchA1, kRows,
                    [this](const ControlEvent& e) { ToggleSwitchA(e.index); });
        // Highlight, name, trim mark and cursor of a row share one handler, so a click selects the
        // row whichever of them it hits.
        const auto select = [this](const ControlEvent& e) { SelectRow(e.index, e.detail); };
        Kit().Click(ids::ChannelMap::Highlight1, kRows, select);
        Kit().Click(ids::ChannelMap::Name1, kRows, select, toolkit::kElementTextLine);
        Kit().Click(ids::ChannelMap::TrimMark1, kRows, select, toolkit::kElementTextLine);
        Kit().Click(ids::ChannelMap::Cursor1, kRows, select);
        Kit().Button(ids::ChannelMap::ScrollUp, 1, [this](const ControlEvent&) { ScrollBy(-1, true); });
        Kit().Button(ids::ChannelMap::ScrollDown, 1, [this](const ControlEvent&) { ScrollBy(1, true); });
        Kit().Value(ids::ChannelMap::Scroll, 1, [this](const ControlEvent& e) { OnSlider(e.value); });
    }

    void OnHover(toolkit::ObjectsWnd* view, int32_t, int32_t, int32_t keys) override {
        if (!app_)
            return;
        plat::SetCursor(CursorFor(view, keys));
    }

    void OnWheel(toolkit::ObjectsWnd*, int32_t, int32_t, int32_t wheelData, const void*, int32_t) override {
        // One row per wheel event, however large the delta; a positive delta moves towards the
        // start of the list.
        first_ = std::clamp(first_ + (plat::GetWheelDelta(static_cast<plat::WParam>(wheelData)) > 0 ? -1 : 1),
                            0, largest_);
        Refresh();
    }

    void OnKeyDown(toolkit::ObjectsWnd*, toolkit::ObjectsWnd*, int32_t key, int32_t) override {
        const auto k = static_cast<uint32_t>(key);
        if (k == plat::vk::Down || k == plat::vk::Up) {
            MoveCursor(k == plat::vk::Down ? 1 : -1);
        } else if (k == plat::vk::Control) {
            // Kept until the key is released, so that a later Return can tell whether Ctrl is
            // down.
            ctrlHeld_ = true;
        } else if (k == plat::vk::Return) {
            // OutputAt returns null without an application or model, so app_ needs no check of its
            // own below.
            OutputChannel* output = OutputAt(cursorRow_);
            // Return acts only on a visible cursor. MoveCursor hides it on highlighted rows and
            // RefreshSelection hides it everywhere, so after a refresh an arrow key has to bring
            // it back first.
            if (output && cursor_[static_cast<size_t>(cursorRow_)]->IsVisible()) {
                if (ctrlHeld_ || multi_->GetState() == 1)
                    app_->ToggleOutputSelection(output->speakerCode, 1);
                else
                    app_->SelectOnlyOutput(output->speakerCode, 1);
            }
        }
    }
    void OnKeyUp(toolkit::ObjectsWnd*, toolkit::ObjectsWnd*, int32_t key, int32_t) override {
        if (static_cast<uint32_t>(key) == plat::vk::Control)
            ctrlHeld_ = false;
    }

    // ---- ChannelMapService ----
    void Refresh() override {
        // Comes first because it may reset first_, which the slider position and the rows below
        // are taken from.
        UpdateScrollRange();
        slider_->SetValue(-first_);
        RefreshRows();
        // Rescue mode disables the multi-selection; it comes back when the mode ends.
        multi_->SetEnabled(app_ && app_->GetSwMode() == 2 ? 0 : 1);
        RefreshSelection();
        RedrawCover();
    }

    // Sets highlight and edit mark for each row and hides all the keyboard cursors. Rows past the
    // end of the list are blanked. It also records the marked row in editRow_; when the current
    // output is scrolled out of view, editRow_ keeps its old value.
    void RefreshSelection() override {
        if (!Model())
            return;
        const int memory = Model()->currentMemory;
        const bool multi = multi_->GetState() == 1;
        for (int r = 0; r < kRows; ++r) {
            const auto i = static_cast<size_t>(r);
            OutputChannel* output = OutputAt(r);
            cursor_[i]->SetVisible(0);
            if (!output) {
                highlight_[i]->SetVisible(0);
                edit_[i]->SetText(u"    ");
                continue;
            }
            // EQ partners light up along with an output only while multi-selection is off; with it
            // on, a row shows just its own selection.
            bool lit = output->selected || (!multi && app_->IsEqPartnerSelected(memory, output, level_));
            const bool partnerCurrent = !multi && app_->IsEqPartnerCurrent(memory, output, level_);
            const bool mark = output->current || partnerCurrent;
            // A row marked only through its partner is lit too, even if neither it nor its partner
            // is selected.
            if (!output->current && partnerCurrent)
                lit = true;
            highlight_[i]->SetVisible(lit ? 1 : 0);
            if (mark) {
                editRow_ = r;
                edit_[i]->SetText(app_->LabelText(16));
            } else {
                edit_[i]->SetText(u"    ");
            }
        }
        RedrawCover();
    }

    void RefreshSwitchA() override {
        for (int r = 0; r < kRows; ++r)
            if (OutputChannel* output = OutputAt(r))
                switchA_[static_cast<size_t>(r)]->SetState(output->switchA);
    }

    void UpdateScrollRange() override {
        // With 13 channels the result is 3, with 26 it is 16. If the list shrinks from 26 to 13
        // while first_ is 10, the position no longer exists and the view returns to the top.
        const int largest = ListSize() - kRows;
        if (largest == largest_)
            return;
        largest_ = largest;
        slider_->SetRange(-largest_, 0);
        if (first_ >= largest_)
            first_ = 0;
        if (editRow_ >= largest_)
            editRow_ = 0;
    }

    void Redraw() override { RefreshRows(); }

    void SetMultiSelect(int flag) override {
        multi_->SetState(flag);
        RefreshRows();
    }

private:
    SetupModel* Model() const { return app_ ? app_->GetModel() : nullptr; }
    // Falls back to the 13 channels of one unit until there is a model to ask.
    int ListSize() const { return app_ && Model() ? app_->GetChannelListSize(0) : 13; }
    // The row check is part of the contract: FollowEditRow tries rows -1 and 10 and expects null
    // for them.
    OutputChannel* OutputAt(int row) const {
        return app_ && Model() && row >= 0 && row < kRows ? app_->FindOutputChannel(first_ + row) : nullptr;
    }
    // Reads the model unchecked, so pass only an output obtained from OutputAt, which guarantees
    // one.
    bool Usable(const OutputChannel& output) const {
        return output.selected && !output.blocks[Model()->currentMemory].off;
    }

    void RefreshRows() {
        if (!app_ || !Model())
            return;
        const int multi = multi_->GetState() == 1 ? 1 : 0;
        for (int r = 0; r < kRows; ++r) {
            const auto i = static_cast<size_t>(r);
            // The application fills in the row's controls; first_ and r together tell it which
            // output belongs there.
            app_->ShowOutputChannelRow(first_, r, multi, level_, name_[i], trim_[i], switchA_[i], edit_[i],
                                       nullptr, nullptr, highlight_[i]);
        }
        if (app_->GetSwMode() == 2) {
            link_->SetEnabled(0);
        } else {
            link_->SetEnabled(1);
            // The button shows the inverse of level_: it is on while level_ is 0.
            link_->SetState(level_ == 0 ? 1 : 0);
        }
    }

    void ToggleMultiSelect() {
        const int on = multi_->GetState() == 1 ? 0 : 1;
        // The lock is released below only if this call obtained it, so a lock already held by a
        // caller stays in force.
        const int locked = SetRedrawLock(1);
        // Every panel with a multi-selection follows, this one included.
        app_->RefreshLinkButtons(on);
        // Leaving multi-selection reduces the selection to the current output, if there is one.
        if (!on)
            if (OutputChannel* current = app_->GetCurrentOutput(0))
                app_->SelectOnlyOutput(current->speakerCode, 1);
        if (locked)
            SetRedrawLock(0);
        RefreshSelection();
    }

    // Only an output that is selected and not off in the current memory can become current; a
    // click on another row's edit field does nothing.
    void MakeCurrent(int row) {
        OutputChannel* output = OutputAt(row);
        if (output && Usable(*output))
            app_->SetCurrentOutput(output->speakerCode, 1);
    }

    void ToggleSwitchA(int row) {
        if (OutputChannel* output = OutputAt(row))
            app_->SetOutputSwitchA(output, output->switchA ? 0 : 1, 1);
    }

    void SelectRow(int row, int32_t keys) {
        OutputChannel* output = OutputAt(row);
        if (!output)
            return;
        // Ctrl and the multi-selection button have the same effect: the click toggles this row and
        // leaves the others selected.
        if ((keys & static_cast<int32_t>(plat::mk::Control)) || multi_->GetState() == 1) {
            const int locked = SetRedrawLock(1);
            app_->ToggleOutputSelection(output->speakerCode, 1);
            app_->RefreshLinkButtons(-1);
            if (locked)
                SetRedrawLock(0);
        } else {
            app_->SelectOnlyOutput(output->speakerCode, 1);
        }
        // The arrow keys go on from the edit row, which need not be the row just clicked.
        cursorRow_ = std::clamp(editRow_, 0, kRows - 1);
    }

    // The edit row follows a one-row scroll unless the row it lands on shows no selected output.
    void FollowEditRow(int step) {
        // Call it after first_ has changed. Scrolling down by one moves edit row 4 to row 3, which
        // then shows the same output as before. From row 0 it would reach -1, where OutputAt gives
        // null, so the row stays at 0.
        const int before = editRow_;
        editRow_ = std::clamp(editRow_ - step, -1, kRows);
        OutputChannel* under = OutputAt(editRow_);
        if (!under || !under->selected)
            editRow_ = before;
    }

    // step -1 up, +1 down; bounded by the list.
    void ScrollBy(int step, bool followEdit) {
        const int next = first_ + step;
        // A step beyond either end is dropped whole: with largest_ at 3 and first_ at 3, a step
        // down changes nothing, and the edit row must not move either.
        if (next >= 0 && next <= largest_) {
            first_ = next;
            if (followEdit)
                FollowEditRow(step);
        }
        Refresh();
    }

    void OnSlider(double position) {
        const int before = first_;
        // Negates the slider value and rounds it to a whole row: -2.6 gives 3.1 and so row 3, -2.4
        // gives 2.9 and so row 2. Refresh then writes the whole number back, which snaps the
        // slider to it.
        first_ = std::clamp(static_cast<int>(0.5 - slider_->PositionToValue(position)), 0, largest_);
        if (first_ != before)
            FollowEditRow(first_ > before ? 1 : -1);
        Refresh();
    }

    void MoveCursor(int step) {
        cursorRow_ += step;
        // At the edge the cursor stays put and the list moves under it: Down on row 9 leaves
        // cursorRow_ at 9 and raises first_ by one, until largest_ is reached.
        if (cursorRow_ > kRows - 1 || cursorRow_ < 0) {
            cursorRow_ = std::clamp(cursorRow_, 0, kRows - 1);
            first_ = std::clamp(first_ + step, 0, largest_);
            Refresh();
        }
        // Has to follow the Refresh above, which hides every cursor. A highlighted row shows none,
        // as the highlight already marks it.
        const int locked = SetRedrawLock(1);
        for (int r = 0; r < kRows; ++r) {
            const auto i = static_cast<size_t>(r);
            cursor_[i]->SetVisible(r == cursorRow_ && !highlight_[i]->IsVisible() ? 1 : 0);
        }
        if (locked)
            SetRedrawLock(0);
    }

    plat::Hcursor CursorFor(toolkit::ObjectsWnd* view, int32_t keys) const {
        // The offset identifies the control under the pointer. Without a view it is -1, which lies
        // outside the row groups and gives the normal cursor.
        const int32_t offset = view ? view->GetId() - Kit().Base() : -1;
        if (offset < kRowGroupFirst || offset >= kRowGroupEnd)
            return app_->Cursor(1);
        const int row = offset & 0xFF;
        OutputChannel* output = OutputAt(row);
        // Cursor 2 appears only where a click would have an effect: on the edit field of a usable
        // output that is not yet current, the same condition MakeCurrent applies.
        if (offset >= ids::ChannelMap::Edit1 && offset < ids::ChannelMap::Edit1 + kRows && output &&
            Usable(*output) && !output->current)
            return app_->Cursor(2);
        // Previews a Ctrl click: minus over a selected output, plus otherwise, which includes rows
        // without an output.
        if (keys & static_cast<int32_t>(plat::mk::Control))
            return output && output->selected ? cursors_.Remove() : cursors_.Add();
        return app_->Cursor(1);
    }

    void RedrawCover() {
        if (toolkit::ObjectCtrl* cover = Kit().Find(kCover); cover && cover->IsVisible())
            cover->Repaint();
    }

    std::vector<toolkit::MultiStateCtrl*> highlight_, switchA_, cursor_;
    std::vector<toolkit::TextLineCtrl*> name_, trim_, edit_;
    toolkit::MultiStateCtrl* up_;
    toolkit::MultiStateCtrl* down_;
    toolkit::MultiStateCtrl* multi_;
    toolkit::MultiStateCtrl* link_;
    toolkit::SliderCtrl* slider_;
    SelectionCursors cursors_;
    // List index of the output in the top row, from 0 to largest_.
    int first_ = 0;
    int largest_ = 0;
    // Row of the current output's edit mark when it was last in view, counted from the top row and
    // not from the start of the list.
    int editRow_ = 0;
    int cursorRow_ = 0;
    // 0 or 1; passed to the application's partner queries, so it affects which rows light up as
    // partners.
    int level_ = 0;
    bool ctrlHeld_ = false;
};

} // namespace

toolkit::InterfaceCtrl* MakeChannelMap(Quenta2App* application, const PanelEntry& entry) {
    return new ChannelMapUI(application, entry.id);
}

} // namespace app
