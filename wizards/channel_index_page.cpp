// The channel-index page: the unit channel of every output, numbered automatically (pairs
// side by side, then centre and subwoofers; each unit of a twin pair on its own) and
// changed by hand with plus and minus.

#include "app/speaker_icon_map.h"
#include "resources/gui_ids.h"
#include "wizards/speaker_tables.h"
#include "wizards/wizard_pages.h"

#include <memory>

namespace app::wizard {
namespace {

constexpr int32_t kRed = 255;
constexpr int kDualMonoLabel = 150, kDualMonoOffLabel = 171;

// Works on fixed speaker slots: slots_, code_ and the arrays in numbering_ share the index k.
// OnOpen fills them from the model, Step edits the numbers, and OnLeave writes them back to the
// outputs. Until then the model keeps its old channels.
class SelectIndexChPage : public KitPage {
public:
    SelectIndexChPage(Quenta2App* application, const PageEntry& entry)
        : KitPage(application, entry.id, entry.step, entry.back, entry.next) {
        plat::PointF anchors[8];
        CarAnchors(GetSize(), DrawingScale(), anchors);
        icons_ = MakeCarIcons(*this, anchors);
        warning_ = Kit().Add<toolkit::MultiStateCtrl>(ids::WizardSelectIndexCh::DuplicateWarning);
        warningText_ = Kit().Add<toolkit::TextLineCtrl>(ids::WizardSelectIndexCh::DuplicateWarningText);
        twin_ = Kit().AddRange<toolkit::MultiStateCtrl>(ids::WizardSelectIndexCh::TwinUnitA, 7);
        dualOn_ = Kit().Add<toolkit::MultiStateCtrl>(ids::WizardSelectIndexCh::DualMonoOn);
        dualOff_ = Kit().Add<toolkit::MultiStateCtrl>(ids::WizardSelectIndexCh::DualMonoOff);
        auto* onCaption = Kit().Add<toolkit::TextLineCtrl>(ids::WizardSelectIndexCh::DualMonoOnCaption);
        auto* offCaption = Kit().Add<toolkit::TextLineCtrl>(ids::WizardSelectIndexCh::DualMonoOffCaption);
        onCaption->SetText(application->LabelText(kDualMonoLabel));
        // A label of nothing but spaces and line breaks counts as missing, and the caption keeps
        // the text it has.
        if (const std::u16string off = application->LabelText(kDualMonoOffLabel);
            off.find_first_not_of(u" \n") != std::u16string::npos)
            offCaption->SetText(off);
        // Offered by nothing: numbering keeps pairs together.
        for (toolkit::ObjectCtrl* c :
             {static_cast<toolkit::ObjectCtrl*>(dualOn_), static_cast<toolkit::ObjectCtrl*>(dualOff_),
              static_cast<toolkit::ObjectCtrl*>(onCaption), static_cast<toolkit::ObjectCtrl*>(offCaption)})
            c->SetVisible(0);
        // Each slot's controls sit at the slot byte from those of slot byte 00.
        for (int k = 0; k < kSpeakerSlots; ++k) {
            const int b = kSpeakerSlotCodes[static_cast<size_t>(k)];
            Slot& s = slots_[static_cast<size_t>(k)];
            s.box = Kit().Add<toolkit::MultiStateCtrl>(ids::WizardSelectIndexCh::Box00 + b);
            s.plus = Kit().Add<toolkit::MultiStateCtrl>(ids::WizardSelectIndexCh::Plus00 + b);
            s.minus = Kit().Add<toolkit::MultiStateCtrl>(ids::WizardSelectIndexCh::Minus00 + b);
            s.number = Kit().Add<toolkit::TextLineCtrl>(ids::WizardSelectIndexCh::Number00 + b);
            // k is captured by value, since the click comes long after the loop has ended.
            Kit().Button(ids::WizardSelectIndexCh::Plus00 + b, 1,
                         [this, k](const ControlEvent&) { Step(k, 1); });
            Kit().Button(ids::WizardSelectIndexCh::Minus00 + b, 1,
                         [this, k](const ControlEvent&) { Step(k, -1); });
        }
        Kit().Click(ids::WizardSelectIndexCh::DualMonoOn, 1,
                    [this](const ControlEvent&) { SetDualMono(true); });
        Kit().Click(
            ids::WizardSelectIndexCh::DualMonoOnCaption, 1,
            [this](const ControlEvent&) { SetDualMono(true); }, toolkit::kElementTextLine);
        Kit().Click(ids::WizardSelectIndexCh::DualMonoOff, 1,
                    [this](const ControlEvent&) { SetDualMono(false); });
        Kit().Click(
            ids::WizardSelectIndexCh::DualMonoOffCaption, 1,
            [this](const ControlEvent&) { SetDualMono(false); }, toolkit::kElementTextLine);
        // -1 stands for no speaker, no channel and no partner, so an untouched slot is skipped
        // wherever these arrays are read.
        code_.fill(-1);
        numbering_.channel.fill(-1);
        numbering_.partner.fill(-1);
        numbering_.unit.fill(0);
    }

    // Redraws the page from the model at every opening, but renumbers just when rebuild_ is set,
    // so that hand-made changes survive going back and forth. Analysis mode renumbers each time.
    void OnOpen() override {
        Quenta2App& app = *application_;
        const SetupModel& m = *app.GetModel();
        if (AnalysisMode(app))
            rebuild_ = true;
        // PlaceSlots writes codes just for the slots it places. A code left over from an earlier
        // layout would still be matched to an output in OnLeave.
        if (rebuild_)
            code_.fill(-1);
        icons_->HideAll();
        for (Slot& s : slots_) {
            for (toolkit::ObjectCtrl* c :
                 {static_cast<toolkit::ObjectCtrl*>(s.box), static_cast<toolkit::ObjectCtrl*>(s.plus),
                  static_cast<toolkit::ObjectCtrl*>(s.minus), static_cast<toolkit::ObjectCtrl*>(s.number)})
                c->SetVisible(0);
            DefaultColour(s.number);
        }
        warning_->SetVisible(0);
        warningText_->SetVisible(0);
        warning_->SetState(m.configBank->secondE8Flag);
        const bool twin = m.swMode == 3;
        const int centre = m.configBank->twinLinkA, sub = m.configBank->twinLinkB;
        // In twin mode the first two controls show, then one of the next two by centre, and one of
        // the last three by sub. With centre 1 and sub 2, controls 0, 1, 3 and 6 are visible.
        for (int i = 0; i < 7; ++i) {
            bool shown = false;
            if (i < 2)
                shown = twin;
            else if (i < 4)
                shown = twin && (i == 2) == (centre == 0);
            else
                shown = twin && (i - 4) == (sub == 0 ? 0 : sub == 1 ? 1 : 2);
            if (i >= 2 || twin)
                twin_[static_cast<size_t>(i)]->SetVisible(shown);
        }
        dualOn_->SetState(dualMono_);
        dualOff_->SetState(!dualMono_);

        // The order matters from here on: PlaceSlots goes by which icons are visible, and
        // VisibleCodes by which boxes PlaceSlots has shown.
        ShowOutputIcons(*this, m, *icons_);
        PlaceSlots();
        if (rebuild_)
            numbering_ = NumberOutputs(VisibleCodes(), twin, centre, sub);
        // A visible slot that still has no number gets channel 0, shown as 1. If another speaker
        // has it too, MarkDuplicates below can flag the clash.
        for (int k = 0; k < kSpeakerSlots; ++k)
            if (Shown(k) && numbering_.channel[static_cast<size_t>(k)] < 0)
                numbering_.channel[static_cast<size_t>(k)] = 0;
        for (int k = 0; k < kSpeakerSlots; ++k)
            ShowNumber(k);
        // Cleared after PlaceSlots and the numbering, which both depend on it.
        rebuild_ = false;
        MarkDuplicates();
    }

    void OnLeave() override {
        // The visible warning means that duplicates remain. Nothing is written then, and the
        // outputs keep the channels they had.
        if (warning_->IsVisible())
            return;
        SetupModel& m = *application_->GetModel();
        for (int k = 0; k < kSpeakerSlots; ++k) {
            const int code = code_[static_cast<size_t>(k)];
            if (code < 0)
                continue;
            // The code finds its output again by group plus role, and the first used match takes
            // the zero-based channel.
            for (const auto& o : m.configOutputs)
                if (o->used && o->group + o->role == code) {
                    o->channelNumber = numbering_.channel[static_cast<size_t>(k)];
                    break;
                }
        }
    }

    // Takes effect at the next OnOpen; the numbers on screen stay until then.
    void OnMarkedForReset() override { rebuild_ = true; }

private:
    struct Slot {
        toolkit::MultiStateCtrl* box = nullptr;
        toolkit::MultiStateCtrl* plus = nullptr;
        toolkit::MultiStateCtrl* minus = nullptr;
        toolkit::TextLineCtrl* number = nullptr;
    };

    // The box speaks for all four controls of a slot, because they are shown and hidden together.
    bool Shown(int k) const { return slots_[static_cast<size_t>(k)].box->IsVisible(); }
    std::array<int, kSpeakerSlots> VisibleCodes() const {
        std::array<int, kSpeakerSlots> codes = code_;
        for (int k = 0; k < kSpeakerSlots; ++k)
            if (!Shown(k))
                codes[static_cast<size_t>(k)] = -1;
        return codes;
    }
    static void DefaultColour(toolkit::TextLineCtrl* text) {
        if (const toolkit::TextLineProps* props = text->GetProps())
            text->SetTextColor(props->textColor);
    }

    // Gives each visible speaker icon a slot and puts the slot's controls beside it. Within a
    // group, slots are handed out in the order of the icon map.
    void PlaceSlots() {
        const float s = DrawingScale();
        // One counter per group, indexed by the top three bits of the group byte, so eight entries
        // cover every value of a byte: group 0x60 counts in seen[3].
        int seen[8] = {};
        for (int i = 0; i < SpeakerIconMap::kIcons; ++i) {
            const int32_t id = icons_->CodeAt(i);
            toolkit::ObjectCtrl* icon = icons_->ControlOfCode(id);
            if (!icon || !icon->IsVisible())
                continue;
            // ShowOutputIcons built the id by adding group plus role to the page's icon base. The
            // low byte gives that sum back as long as the base is a multiple of 256.
            const int code = id & 0xFF, group = GroupOf(code);
            const int byte = SlotByte(group, seen[group >> 5]++, true);
            const int k = SpeakerSlotOf(byte);
            if (k < 0)
                continue;
            // Without a rebuild the old codes stay, so that they keep matching the numbers in
            // numbering_.
            if (rebuild_)
                code_[static_cast<size_t>(k)] = code;
            Slot& slot = slots_[static_cast<size_t>(k)];
            const plat::PointF at = icon->GetPosition(0);
            const plat::SizeF is = icon->GetSize(), bs = slot.box->GetSize();
            // Centres the box on the icon's height: an icon 40 high at y 100 puts a box 20 high at
            // 110.
            const float y = at.y + (is.height - bs.height) / 2;
            // Odd slot bytes go to the right of their icon, even ones to the left. At scale 1, an
            // icon at x 300 and 40 wide puts the right-hand box at 345 and its buttons at 362.
            if (byte % 2 == 1) {
                const float x = at.x + is.width + 5;
                slot.box->Move(x, y);
                slot.plus->Move(x + 17 * s, y);
                slot.minus->Move(x + 17 * s, y + 10 * s);
                slot.number->Move(x, y + 2 * s);
            } else {
                // The box width is taken off as well, so that the box ends 5 short of the icon.
                // For an icon at x 300 and a box 80 wide, the box starts at 215, the buttons at
                // 261 and the number at 278, all at scale 1.
                const float x = at.x - (5 + bs.width);
                slot.box->Move(x, y);
                slot.plus->Move(x + 46 * s, y);
                slot.minus->Move(x + 46 * s, y + 10 * s);
                slot.number->Move(x + 63 * s, y + 2 * s);
            }
            slot.number->SetText(u"");
            for (toolkit::ObjectCtrl* c :
                 {static_cast<toolkit::ObjectCtrl*>(slot.box), static_cast<toolkit::ObjectCtrl*>(slot.plus),
                  static_cast<toolkit::ObjectCtrl*>(slot.minus),
                  static_cast<toolkit::ObjectCtrl*>(slot.number)})
                c->SetVisible(1);
        }
    }

    // Channels count from 0 inside and from 1 on screen, so channel 0 reads "1". A slot without a
    // channel keeps its text.
    void ShowNumber(int k) {
        const int channel = numbering_.channel[static_cast<size_t>(k)];
        if (channel >= 0)
            slots_[static_cast<size_t>(k)].number->SetText(Digits(channel + 1));
    }
    static std::u16string Digits(int value) {
        std::u16string text;
        // std::to_string yields plain ASCII here, so widening each character is enough.
        for (char c : std::to_string(value))
            text.push_back(static_cast<char16_t>(c));
        return text;
    }

    void Step(int k, int delta) {
        if (!open_ || !Shown(k))
            return;
        // A step outside dual mono moves one speaker without its partner. SetDualMono needs to
        // know this, as the pairs may no longer match.
        if (!dualMono_)
            singleStepped_ = true;
        StepChannel(numbering_, k, delta, dualMono_);
        const int partner = numbering_.partner[static_cast<size_t>(k)];
        // In dual mono the partner's number is redrawn as well; -1 means there is none to redraw.
        for (int slot : {k, dualMono_ ? partner : -1})
            if (slot >= 0) {
                DefaultColour(slots_[static_cast<size_t>(slot)].number);
                ShowNumber(slot);
            }
        // One step can create a clash with any other slot or resolve one, so all slots are checked
        // again.
        MarkDuplicates();
    }

    // Sets the colours, the warning and the Next button together from one check. OnLeave relies on
    // the warning's visibility set here.
    void MarkDuplicates() {
        // Hidden slots are blanked in a copy: an old number in one must not clash with a visible
        // speaker, yet numbering_ has to keep it.
        Numbering shown = numbering_;
        for (int k = 0; k < kSpeakerSlots; ++k)
            if (!Shown(k))
                shown.channel[static_cast<size_t>(k)] = -1;
        const std::array<bool, kSpeakerSlots> dup = Duplicates(shown);
        bool any = false;
        for (int k = 0; k < kSpeakerSlots; ++k) {
            toolkit::TextLineCtrl* number = slots_[static_cast<size_t>(k)].number;
            if (dup[static_cast<size_t>(k)]) {
                number->SetTextColor(kRed);
                any = true;
            } else {
                DefaultColour(number);
            }
        }
        warning_->SetVisible(any);
        warningText_->SetVisible(any);
        EnableNext(!any);
    }

    // Switching on after single steps renumbers everything through OnOpen and gives up the
    // hand-made changes, since pairs may have been split. Switching off keeps the numbers.
    void SetDualMono(bool on) {
        dualMono_ = on;
        dualOn_->SetState(on);
        dualOff_->SetState(!on);
        if (on && singleStepped_) {
            singleStepped_ = false;
            rebuild_ = true;
            // OnOpen hides and shows many controls, so redrawing is held back meanwhile. The lock
            // is released just when this call reported taking it, which leaves a lock held by a
            // caller in place.
            const int32_t locked = SetRedrawLock(1);
            OnOpen();
            if (locked)
                SetRedrawLock(0);
        }
    }

    std::unique_ptr<SpeakerIconMap> icons_;
    toolkit::MultiStateCtrl* warning_;
    toolkit::TextLineCtrl* warningText_;
    std::vector<toolkit::MultiStateCtrl*> twin_;
    toolkit::MultiStateCtrl *dualOn_, *dualOff_;
    std::array<Slot, kSpeakerSlots> slots_;
    // Group plus role of the output in each slot, or -1. This is the link from a slot back to the
    // model.
    std::array<int, kSpeakerSlots> code_{};
    Numbering numbering_{};
    bool dualMono_ = true;
    bool singleStepped_ = false;
    // True from the start, so that the first opening numbers the outputs.
    bool rebuild_ = true;
};

} // namespace

} // namespace app::wizard

namespace app {

// The page class is local to its source file, so other code creates the page through this
// function.
toolkit::InterfaceCtrl* MakeSelectIndexChPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::SelectIndexChPage(application, entry);
}

} // namespace app
