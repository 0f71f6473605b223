#pragma once
// Messages of the analyzer and the target-curve editor. Their texts lie beyond the built-in
// table; the application gives its own where the language has none.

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

// The language's text of the message, else the program's own.
std::u16string PanelMessageText(app::Quenta2App* application, int message);

} // namespace measure
