// The link-bus page: which outputs feed amplifiers over the link bus, marked with a slot
// beside each used output's speaker on the car picture. Leaving the page writes the outputs'
// link flags; in the link-bus wizard a change first asks for the unit to be finalized.

#include "app/speaker_icon_map.h"
#include "resources/gui_ids.h"
#include "wizards/setup_tables.h"
#include "wizards/wizard_pages.h"

#include <memory>

namespace app::wizard {
namespace {

constexpr int32_t kSpeakerIcons = ids::WizardSelectVarnet::Speaker0, kSlots = ids::WizardSelectVarnet::Slot00;
// Each twin picture's caption sits at the picture's offset plus this.
constexpr int32_t kTwinCaption = 0x10;
constexpr int kLinkBusWizard = 3;
constexpr int kTwinMode = 3;
constexpr int kMessageFinalize = 99, kMessageFinalizeAndRestart = 100;
constexpr float kIconGap = 5.0f;
static_assert(ids::WizardSelectVarnet::Speaker20 == kSpeakerIcons + 20 &&
              ids::WizardSelectVarnet::SlotE1 == kSlots + 0xE1 &&
              ids::WizardSelectVarnet::TwinUnit1Caption == ids::WizardSelectVarnet::TwinUnit1 + kTwinCaption);

class LinkBusPage : public KitPage, public WizardPageService, public LinkBusPageService {
public:
    LinkBusPage(Quenta2App* application, const PageEntry& entry)
        : KitPage(application, entry.id, entry.step, entry.back, entry.next) {
        plat::PointF anchors[8];
        CarAnchors(GetSize(), DrawingScale(), anchors);
        icons_ = MakeCarIcons(*this, anchors);
        for (int slot = 0; slot < kSpeakerSlots; ++slot)
            slots_[static_cast<size_t>(slot)] =
                Kit().Add<toolkit::MultiStateCtrl>(kSlots + kSpeakerSlotCodes[static_cast<size_t>(slot)]);
        selectAll_ = Kit().Add<toolkit::MultiStateCtrl>(ids::WizardSelectVarnet::SelectAll);
        auto* caption = Kit().Add<toolkit::TextLineCtrl>(ids::WizardSelectVarnet::SelectAllCaption);
        // The label comes only with a language pack; the frame's own text stays otherwise.
        const std::u16string label = application->LabelText(172);
        if (label.find_first_not_of(u" \n") != std::u16string::npos)
            caption->SetText(label);
        for (int32_t offset = ids::WizardSelectVarnet::TwinUnit1;
             offset <= ids::WizardSelectVarnet::TwinSubSplit; ++offset) {
            Kit().Add<toolkit::MultiStateCtrl>(offset);
            Kit().Add<toolkit::TextLineCtrl>(offset + kTwinCaption);
        }
        outputCode_.fill(-1);

        for (int slot = 0; slot < kSpeakerSlots; ++slot)
            Kit().Click(kSlots + kSpeakerSlotCodes[static_cast<size_t>(slot)], 1,
                        [this, slot](const ControlEvent&) { ClickSlot(slot); });
        Kit().Click(ids::WizardSelectVarnet::SelectAll, 1, [this](const ControlEvent&) { SelectAll(); });
        Kit().Click(
            ids::WizardSelectVarnet::SelectAllCaption, 1, [this](const ControlEvent&) { SelectAll(); },
            toolkit::kElementTextLine);
    }

    void OnOpen() override {
        Quenta2App& app = *application_;
        linkChange_ = 0;
        // A wizard that starts here starts from the outputs, not from a visit that was cancelled.
        const bool rebuild = IsMarkedForReset() != 0 || IsFirstPage();
        if (rebuild)
            selection_ = LinkSelection();
        // Which output each slot shows is found afresh.
        outputCode_.fill(-1);
        icons_->HideAll();
        for (toolkit::MultiStateCtrl* slot : slots_)
            slot->SetVisible(0);
        ShowTwinPictures();

        ShowOutputIcons(*this, *app.GetModel(), *icons_);
        PlaceSlots();

        if (rebuild) {
            std::array<int, kSpeakerSlots> flags = Flags();
            selection_ = RestoreLinkSelection(flags, app.GetSwMode() == kTwinMode,
                                              app.GetModel()->configBank->twinLinkB);
            // The page keeps its selection between openings until something before it changes.
            firstTime_ = 0;
        }
        ShowSelection();
    }

    void OnLeave() override {
        std::array<int, kSpeakerSlots> flags = Flags();
        linkChange_ = TakeLinkSelection(selection_, flags);
        for (int slot = 0; slot < kSpeakerSlots; ++slot)
            if (OutputChannel* output = OutputOfCode(outputCode_[static_cast<size_t>(slot)]))
                output->channelFlag = flags[static_cast<size_t>(slot)];
        // Only the link-bus wizard applies the flags at once; the others carry them silently.
        if (application_->GetWizardKind() != kLinkBusWizard)
            linkChange_ = 0;
    }

    int SetDone(int skipped) override {
        const int done = KitPage::SetDone(skipped);
        if (linkChange_ == 0)
            return done;
        const int message = linkChange_ == 1 ? kMessageFinalizeAndRestart : kMessageFinalize;
        application_->ShowMessage(message, kIconWarning, 0, application_->MessageText(message));
        return 0;
    }

    void CloseIfInSequence() override {
        if (FindInSequence(GetId()))
            Close(1);
    }

private:
    // The first used wizard output with the speaker code's low byte; null when none.
    OutputChannel* OutputOfCode(int code) const {
        if (code < 0)
            return nullptr;
        // An unused output keeps a placeholder code, which must not stand for a used position.
        for (const auto& output : application_->GetModel()->configOutputs)
            if (output->used && (output->speakerCode & 0xFF) == code)
                return output.get();
        return nullptr;
    }
    std::array<int, kSpeakerSlots> Flags() const {
        std::array<int, kSpeakerSlots> flags{};
        for (int slot = 0; slot < kSpeakerSlots; ++slot) {
            const OutputChannel* output = OutputOfCode(outputCode_[static_cast<size_t>(slot)]);
            flags[static_cast<size_t>(slot)] = output ? output->channelFlag : -1;
        }
        return flags;
    }

    void ShowTwinPictures() {
        Quenta2App& app = *application_;
        const bool twin = app.GetSwMode() == kTwinMode;
        const MemoryBank& bank = *app.GetModel()->configBank;
        const int sub = bank.twinLinkB;
        const auto show = [this](int32_t offset, bool on) {
            Kit().Find(offset)->SetVisible(on ? 1 : 0);
            Kit().Find(offset + kTwinCaption)->SetVisible(on ? 1 : 0);
        };
        show(ids::WizardSelectVarnet::TwinUnit1, twin);
        show(ids::WizardSelectVarnet::TwinUnit2, twin);
        show(ids::WizardSelectVarnet::TwinCentre1, twin && bank.twinLinkA == 0);
        show(ids::WizardSelectVarnet::TwinCentre2, twin && bank.twinLinkA != 0);
        show(ids::WizardSelectVarnet::TwinSub1, twin && sub == 0);
        show(ids::WizardSelectVarnet::TwinSub2, twin && sub == 1);
        show(ids::WizardSelectVarnet::TwinSubSplit, twin && sub != 0 && sub != 1);
    }

    // One slot beside each shown icon, numbered by the icon's place in its group; a group
    // with more icons than slots leaves the extra icons without one.
    void PlaceSlots() {
        int seen[8] = {};
        for (int i = 0; i < SpeakerIconMap::kIcons; ++i) {
            const int32_t id = icons_->CodeAt(i);
            toolkit::ObjectCtrl* icon = icons_->ControlOfCode(id);
            if (!icon || !icon->IsVisible())
                continue;
            const int code = (id - Kit().Id(kSpeakerIcons)) & 0xFF;
            const int group = code & 0xE0;
            const int slotByte = SlotByteOf(group, seen[group >> 5]++);
            const int slot = SpeakerSlotOf(slotByte);
            if (slot < 0)
                continue;
            outputCode_[static_cast<size_t>(slot)] = code;
            toolkit::MultiStateCtrl* control = slots_[static_cast<size_t>(slot)];
            const plat::RectF r = icon->GetRect(0);
            const plat::SizeF size = control->GetSize();
            const float x = (slotByte & 1) ? r.x + r.width + kIconGap : r.x - (kIconGap + size.width);
            control->Move(x, r.y + (r.height - size.height) / 2);
            control->SetVisible(1);
        }
    }

    void ShowSelection() {
        for (int slot = 0; slot < kSpeakerSlots; ++slot)
            slots_[static_cast<size_t>(slot)]->SetState(selection_.selected[static_cast<size_t>(slot)] ? 1
                                                                                                       : 0);
        RefreshSelectAll();
    }
    void RefreshSelectAll() {
        bool all = true;
        for (int slot = 0; slot < kSpeakerSlots; ++slot)
            if (slots_[static_cast<size_t>(slot)]->IsVisible() &&
                !selection_.selected[static_cast<size_t>(slot)])
                all = false;
        selectAll_->SetState(all ? 1 : 0);
    }

    void ClickSlot(int slot) {
        if (!IsOpen())
            return;
        ToggleLinkSlot(selection_, slot);
        ShowSelection();
    }
    void SelectAll() {
        if (!IsOpen() || selectAll_->GetState() != 0)
            return;
        selectAll_->SetState(1);
        for (int slot = 0; slot < kSpeakerSlots; ++slot)
            if (slots_[static_cast<size_t>(slot)]->IsVisible()) {
                selection_.selected[static_cast<size_t>(slot)] = 1;
                slots_[static_cast<size_t>(slot)]->SetState(1);
            }
    }

    std::unique_ptr<SpeakerIconMap> icons_;
    std::array<toolkit::MultiStateCtrl*, kSpeakerSlots> slots_{};
    toolkit::MultiStateCtrl* selectAll_;
    LinkSelection selection_;
    std::array<int, kSpeakerSlots> outputCode_{};
    int linkChange_ = 0;
};

} // namespace

} // namespace app::wizard

namespace app {

toolkit::InterfaceCtrl* MakeSelectVarnetPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::LinkBusPage(application, entry);
}

} // namespace app
