/*
 * Turns the command line's switch into a complete start choice, which lets RunProgram go ahead
 * without a splash window.
 */
#include "app/start_choice.h"

namespace app {

bool ParseStartChoice(std::string_view commandLine, StartChoice* choice) {
    constexpr std::string_view kSwitch = "-splash";
    if (commandLine.substr(0, kSwitch.size()) != kSwitch)
        return false;
    int32_t digits[4];
    for (size_t i = 0; i < 4; ++i) {
        const size_t at = kSwitch.size() + i;
        const char c = at < commandLine.size() ? commandLine[at] : '\0';
        // A bad character still uses up its position: "-splash1x1" gives 1, 0, 1, 0.
        digits[i] = c >= '0' && c <= '9' ? c - '0' : 0;
    }
    // Positions: mode, firmware type, link, graphic EQ.
    choice->Set(digits[0], digits[1], digits[3], digits[2]);
    return true;
}

} // namespace app
