#pragma once
// The service configuration: an optional plain XML file, Config/VOZuzi_admin.info in the
// program folder, read once at start-up. Without the file every service feature is off.
// The start-up code owns the one instance and publishes it through SetAdminConfig.

#include "base/zebilinkedlist.h"

#include <cstdint>
#include <string>

namespace app {

struct AdminItem {
    static constexpr int kTextUnits = 500;
    char16_t text[kTextUnits] = {}; // at most 499 units and a terminator
    int32_t tag = 0;
};

class AdminConfig {
public:
    // Item lists by the index the item queries take.
    enum ListIndex {
        kPcbCore = 0,
        kPcbBoard = 1,
        kDspModel = 2,
        kMcuModel = 3,
        kFlashModel = 4,
        kClockAudio = 5,
        kAmplifier = 6,
        kManufacturer = 7,
        kCodecAd = 8,
        kCodecDa = 9,
        kListCount = 10,
    };

    // The longest wait a unit transaction may make on the GUI thread while the file asks for
    // waits without time-out: the program stays answerable (a stuck unit ends in a time-out).
    static constexpr uint32_t kGuiThreadWaitCapMs = 120000;

    // Defaults, then the file of the running program's folder.
    AdminConfig();
    // Defaults, then the file below the folder given (tests, service setups).
    explicit AdminConfig(const std::u16string& programFolder);
    ~AdminConfig();
    AdminConfig(const AdminConfig&) = delete;
    AdminConfig& operator=(const AdminConfig&) = delete;

    // Reads <program folder>/Config/VOZuzi_admin.info; 1 when it was read.
    int32_t LoadDefaultFile();
    // 1 when the file was read completely; every failure keeps what was read before it.
    int32_t Read(const char16_t* path);

    int32_t IsLoaded() const { return loaded_; }
    int32_t GetInfiniteTimeout() const { return infiniteTimeout_; }
    int32_t GetCheckMultiInstance() const { return checkMultiInstance_; }
    int32_t GetUseRVOX() const { return useRvox_; }
    int32_t GetShowLogRVOX() const { return showLogRvox_; }
    int32_t GetShowMsgOnStatusBar() const { return showMsgOnStatusBar_; }
    int32_t GetAttemptSleepMsg() const { return attemptSleepMsg_; }
    int32_t GetBoundRate() const { return boundRate_; }
    // The wait of a unit transaction made on the GUI thread: its own time-out, or with
    // InfiniteTimeout the capped long wait.
    uint32_t GuiThreadWaitMs(uint32_t ownTimeoutMs) const;

    // Item count of a list, 0 for an index that names none.
    int32_t GetItemCount(int32_t list) const;
    // Copies item `index` of the list (text into 500 units, when given); false when absent.
    bool GetItem(int32_t list, int32_t index, char16_t* text, int32_t* tag) const;

private:
    using ItemList = ZeBiStructList<AdminItem>;
    ItemList* List(int32_t index) const;

    std::u16string programFolder_;
    // In field order: PCBCore, PCBBoard, DSPModel, MCUModel, FlashModel, ClockAudio,
    // Amplifier, CodecDA, CodecAD, Manufacturer.
    mutable ItemList lists_[kListCount];
    int32_t loaded_ = 0;
    int32_t infiniteTimeout_ = 0;
    int32_t checkMultiInstance_ = 0;
    int32_t useRvox_ = 0;
    int32_t showLogRvox_ = 0;
    int32_t showMsgOnStatusBar_ = 0;
    int32_t attemptSleepMsg_ = 100;
    int32_t boundRate_ = 115200;
};

// The program's one instance (null before start-up made it and after it was deleted).
AdminConfig* GetAdminConfig();
void SetAdminConfig(AdminConfig* config);

} // namespace app
