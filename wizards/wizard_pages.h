#pragma once
// The setup wizards' pages of the input steps: input levels, delay and polarity,
// de-equalisation and phase compensation, automatic input switch, and the closing page.
// pages.def registers them.

#include "app/generic_wizard_page_ui.h"
#include "app/panel_kit.h"
#include "app/panel_table.h"
#include "app/quenta2_app.h"
#include "app/speaker_icon_map.h"

#include <memory>
#include <string>

namespace app {

// Built for completeness: no sequence holds it and the application creates none.
toolkit::InterfaceCtrl* MakeDelayCompExitPage(Quenta2App* application, const PageEntry& entry);

namespace wizard {

// Texts the pages share.
inline constexpr int kLabelGoOn = 94;  // "Press 'Next' to Continue."
inline constexpr int kLabelWait = 95;  // "Wait.."
inline constexpr int kLabelError = 96; // "Error has occurred during setup ... Please retry."
// The colour of an error (Windows RGB).
inline constexpr int32_t kErrorColour = 0xB4;
inline constexpr int kNoInput = 255;
// The level the automatic input switch is left at when the user chose not to use it.
inline constexpr double kSwitchOffLevel = -100.0;

// A page on the kit with its place in the sequences.
using KitPage = BoundPanel<GenericWizardPageUI>;

// The wizard copy of the MASTER source, and the application's flags the pages share.
InputEq& Master(Quenta2App& app);
bool Connected(Quenta2App& app);
bool AnalysisMode(Quenta2App& app);
// The text with its long lines broken between words: a text line breaks only where the text
// does, and the pages' texts come as paragraphs. The default length is about what the pages'
// full text width holds at their font size.
std::u16string Wrapped(const std::u16string& text, size_t lineLength = 66);
// "text\n[CODE 0xNN]".
std::u16string WithCode(const std::u16string& text, int code);

// The car picture's group anchors as fractions of a page of this size at this drawing scale; the
// car sits at the same place on every page that shows it.
void CarAnchors(plat::SizeF page, float scale, plat::PointF anchors[8]);
// The car's speaker icons, made on the page's kit from offset 0x100, grouped at the anchors.
std::unique_ptr<SpeakerIconMap> MakeCarIcons(KitPage& page, const plat::PointF anchors[8]);
// The icons of the used wizard outputs (in output order, up to the first unused one) laid out
// around their anchors and lit: shown, enabled and on.
void ShowOutputIcons(KitPage& page, const SetupModel& model, SpeakerIconMap& icons);

} // namespace wizard
} // namespace app
