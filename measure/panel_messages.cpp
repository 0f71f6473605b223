#include "measure/panel_messages.h"

#include "app/quenta2_app.h"

namespace measure {

namespace {

struct OwnText {
    int message;
    const char16_t* text;
};
constexpr OwnText kOwnTexts[] = {
    {kMsgResetTargetText, u"This action resets every band of the target curve.\nPress 'Ok' to Continue."},
    {kMsgRevertTarget,
     u"This action restores the target curve as it was last saved.\nPress 'Ok' to Continue."},
    {kMsgCloseTarget, u"The target curve has changed.\nSave it before closing?"},
    {kMsgDeleteTarget, u"This action deletes the selected target curve file.\nPress 'Ok' to Continue."},
    {kMsgSoloRestore, u"Every output plays again while the analyzer measures this equaliser."},
    {kMsgSoloIsolate, u"Only the outputs of the current speaker position play\nwhile the analyzer measures."},
    {kMsgFirstShow, u"Play pink noise through the system,\nthen place the measurement microphone at the "
                    u"listening position."},
};

} // namespace

std::u16string PanelMessageText(app::Quenta2App* application, int message) {
    std::u16string text = application ? application->MessageText(message) : std::u16string();
    // A text the language lacks comes back blank.
    if (text.find_first_not_of(u" ") != std::u16string::npos)
        return text;
    for (const OwnText& own : kOwnTexts)
        if (own.message == message)
            return own.text;
    return text;
}

} // namespace measure
