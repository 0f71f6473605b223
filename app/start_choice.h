#pragma once
// The start choice: how the program starts (mode, firmware type, link, graphic EQ), taken
// from the command line or chosen on the splash window. The splash thread writes it and the
// GUI thread reads it: the mode is written last and atomically, so a reader that sees a
// mode other than -1 sees the three other fields complete.

#include <atomic>
#include <cstdint>
#include <string_view>

namespace app {

inline constexpr int32_t kModeNotChosen = -1;
inline constexpr int32_t kModeOffline = 0;
inline constexpr int32_t kModeConnect = 1;
inline constexpr int32_t kModeRescue = 2;
inline constexpr int32_t kModeTwoUnits = 3;

struct StartChoice {
    std::atomic<int32_t> mode{kModeNotChosen};
    int32_t firmwareType = 1; // 1 IIR, 2 FIR
    int32_t link = 0;         // 0 USB, 1 WiFi
    int32_t graphicEq = 0;    // 0 parametric, 1 graphic equalisers

    // Writes a whole choice, the mode last.
    void Set(int32_t newMode, int32_t newFirmwareType, int32_t newGraphicEq, int32_t newLink) {
        firmwareType = newFirmwareType;
        graphicEq = newGraphicEq;
        link = newLink;
        mode.store(newMode, std::memory_order_release);
    }
    int32_t Mode() const { return mode.load(std::memory_order_acquire); }
};

// The command line without the program name: "-splash" (exactly, at its start) followed by
// up to four digits gives mode, firmware type, link and graphic EQ, each 0 when its
// character is missing or not a digit. Any other command line leaves the defaults (the
// splash chooses). Returns whether the switch was there.
bool ParseStartChoice(std::string_view commandLine, StartChoice* choice);

} // namespace app
