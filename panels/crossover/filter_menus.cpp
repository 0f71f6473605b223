/*
 * Builds the text and command tables behind the crossover popups and translates between model
 * values and menu entries. The constructor gives each entry its menu's base id plus its index, so
 * the order of the entries fixes the ids. Pass type, family and slope texts are found by index
 * after a range check, and an index outside the table yields an empty string. Frequencies have no
 * such formula: both lookups scan the table and parse the entry's text back into a number.
 */
#include "panels/crossover/filter_menus.h"

#include "base/utf16.h"

#include <string>

namespace panels {

const std::array<int, kFrequencyItems> kMenuFrequencies = {
    10,    15,    20,    25,    30,    35,    40,    45,    50,    60,    70,    80,    90,
    100,   110,   125,   150,   175,   200,   225,   250,   300,   350,   400,   450,   500,
    550,   600,   650,   750,   800,   900,   1000,  1100,  1200,  1300,  1400,  1500,  1750,
    2000,  2250,  2500,  2750,  3000,  3250,  3500,  3750,  4000,  4250,  4500,  4750,  5000,
    5500,  6000,  6500,  7000,  7500,  8000,  9000,  10000, 11000, 12000, 13000, 14000, 15000,
    16000, 17000, 18000, 19000, 20000, 20500, 22000, 25000, 27500, 30000, 35000, 40000, 44000,
};

FilterMenus::FilterMenus() {
    const char16_t* types[] = {u"Full Range", u"Low Pass", u"High Pass", u"Band Pass"};
    for (int i = 0; i < 4; ++i)
        passTypes_[static_cast<size_t>(i)] = {types[i], kPassTypeCommand + i};
    const char16_t* families[] = {u"Butterworth", u"Linkwitz", u"Bessel"};
    for (int i = 0; i < 3; ++i)
        families_[static_cast<size_t>(i)] = {families[i], kFamilyCommand + i};
    // Index 0 becomes "6 dB" and index 7 "48 dB", the same mapping SlopeText and SlopeCommand
    // invert.
    for (int i = 0; i < 8; ++i)
        slopes_[static_cast<size_t>(i)] = {Utf8ToUtf16(std::to_string(6 * (i + 1)) + " dB"),
                                           kSlopeCommand + i};
    for (int i = 0; i < kFrequencyItems; ++i)
        frequencies_[static_cast<size_t>(i)] = {
            Utf8ToUtf16(std::to_string(kMenuFrequencies[static_cast<size_t>(i)])), kFrequencyCommand + i};
}

std::u16string FilterMenus::PassTypeText(int type) const {
    return type >= 0 && type < 4 ? passTypes_[static_cast<size_t>(type)].text : std::u16string();
}

std::u16string FilterMenus::FamilyText(int family) const {
    return family >= 0 && family < 3 ? families_[static_cast<size_t>(family)].text : std::u16string();
}

std::u16string FilterMenus::SlopeText(int slope) const {
    // A slope of 24 gives item 3. A slope of 0 gives -1, which the range check turns into an empty
    // text.
    const int item = slope / 6 - 1;
    return item >= 0 && item < 8 ? slopes_[static_cast<size_t>(item)].text : std::u16string();
}

int32_t FilterMenus::FindFrequencyItem(double frequency) const {
    // The comparison is exact: 1000.0 finds its entry, 1000.5 finds none.
    for (const FilterMenuItem& item : frequencies_)
        if (std::stoi(Utf16ToUtf8(item.text)) == frequency)
            return item.command;
    return 0;
}

int FilterMenus::FrequencyFromCommand(int32_t id) const {
    for (const FilterMenuItem& item : frequencies_)
        if (item.command == id)
            return std::stoi(Utf16ToUtf8(item.text));
    // The ids run without gaps from 0x8400 to 0x844D, so 0x8450 is clamped to 44000.
    if (id < frequencies_.front().command)
        return kMenuFrequencies.front();
    if (id > frequencies_.back().command)
        return kMenuFrequencies.back();
    return 0;
}

} // namespace panels
