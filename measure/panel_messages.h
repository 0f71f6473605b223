#pragma once
// Texts of the analyzer's and the target-curve editor's messages. The program's built-in
// tables hold none of them and no language pack is shipped, so without these a user would
// get boxes without a word; a language that has its own text for one still gives it.

#include <string>

namespace app {
class Quenta2App;
}

namespace measure {

inline constexpr int kMsgDeleteTarget = 114;
inline constexpr int kMsgSoloRestore = 117;
inline constexpr int kMsgSoloIsolate = 118;
inline constexpr int kMsgFirstShow = 119;
inline constexpr int kMsgResetTargetText = 111;
inline constexpr int kMsgRevertTarget = 112;
inline constexpr int kMsgCloseTarget = 113;

// The language's text of the message, else the panel's own.
std::u16string PanelMessageText(app::Quenta2App* application, int message);

} // namespace measure
