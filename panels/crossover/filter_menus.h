#pragma once
// The crossover panel's value menus: pass types, families, slopes and the 78 frequencies, with
// the command ids their popups send back. The panel steps through them with the keyboard and
// the wheel, and the application's switch to standard mode maps frequencies through them.

#include <array>
#include <cstdint>
#include <string>

namespace panels {

struct FilterMenuItem {
    std::u16string text;
    int32_t command = 0;
};

inline constexpr int32_t kFamilyCommand = 0x8100;
inline constexpr int32_t kPassTypeCommand = 0x8200;
inline constexpr int32_t kSlopeCommand = 0x8300;
inline constexpr int32_t kFrequencyCommand = 0x8400;
inline constexpr int kFrequencyItems = 78;
// Each menu's commands lie from its base up to base + 0xFF.
inline constexpr int kMenuCommands = 0x100;

class FilterMenus {
public:
    FilterMenus();

    const std::array<FilterMenuItem, 4>& PassTypes() const { return passTypes_; }
    const std::array<FilterMenuItem, 3>& Families() const { return families_; }
    const std::array<FilterMenuItem, 8>& Slopes() const { return slopes_; }
    const std::array<FilterMenuItem, kFrequencyItems>& Frequencies() const { return frequencies_; }

    static bool IsValueCommand(uint32_t command) {
        return command >= kFamilyCommand && command < kFrequencyCommand + kMenuCommands;
    }

    static int32_t PassTypeCommand(int type) { return kPassTypeCommand + type; }
    std::u16string PassTypeText(int type) const;
    static int PassTypeFromCommand(int32_t id) { return id - kPassTypeCommand; }

    // -1 for a family above 2.
    static int32_t FamilyCommand(int family) { return family > 2 ? -1 : kFamilyCommand + family; }
    std::u16string FamilyText(int family) const;
    static int FamilyFromCommand(int32_t id) { return id - kFamilyCommand; }

    static int32_t SlopeCommand(int slope) { return kSlopeCommand + slope / 6 - 1; }
    std::u16string SlopeText(int slope) const;
    static int SlopeFromCommand(int32_t id) { return 6 * (id - kSlopeCommand + 1); }

    // The command of the item whose value equals the frequency; 0 when none does.
    int32_t FindFrequencyItem(double frequency) const;
    // The value of the item with the command; below the first id the first value, above the
    // last the last value, 0 for an id between them that no item has.
    int FrequencyFromCommand(int32_t id) const;

private:
    std::array<FilterMenuItem, 4> passTypes_;
    std::array<FilterMenuItem, 3> families_;
    std::array<FilterMenuItem, 8> slopes_;
    std::array<FilterMenuItem, kFrequencyItems> frequencies_;
};

// The frequency values of the menus, in hertz, ascending.
extern const std::array<int, kFrequencyItems> kMenuFrequencies;

} // namespace panels
