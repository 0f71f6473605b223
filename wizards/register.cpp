/*
 * Fills the factory table the wizard pages are created from. Four helpers add their groups of
 * pages first, then the remaining pages are entered one by one under their page constants.
 */
#include "wizards/speaker_pages.h"
#include "wizards/wizard_pages.h"

namespace app {

void RegisterWizardPages(AppFactories& f) {
    wizard::RegisterTextPages(f);
    wizard::RegisterSourcePages(f);
    wizard::RegisterMasterInputPage(f);
    wizard::RegisterLinkBusPage(f);
    f.pages[kSensitivityCalcPage] = wizard::SensitivityCalcFactory();
    f.pages[kDelayCompCalcPage] = wizard::DelayCompCalcFactory();
    f.pages[kDelayCompResultPage] = wizard::DelayCompResultFactory();
    f.pages[kFlattenerCalcPage] = wizard::FlattenerCalcFactory();
    f.pages[kFlattenerPhCompCalcPage] = wizard::FlattenerPhCompCalcFactory();
    f.pages[kAutocommCalcPage] = wizard::AutocommCalcFactory();
    // The same call without arguments serves both page constants, so nothing entered here tells
    // the two pages apart.
    f.pages[kSensitivityResult6Page] = wizard::SensitivityResultFactory();
    f.pages[kSensitivityResult12Page] = wizard::SensitivityResultFactory();
    f.pages[kFlattenerResultPage] = wizard::FlattenerResultFactory();
    f.pages[kSelectSpeakerPage] = wizard::SelectSpeakerFactory();
    f.pages[kSelectXoSpeakerPage] = wizard::SelectXoSpeakerFactory();
    f.pages[kSelectIndexChPage] = wizard::SelectIndexChFactory();
}

} // namespace app
