#pragma once
// Control block of the fake USB-audio driver API library (built as tusbaudioapi.so). A test
// loads the same file the library under test loads and scripts it through this block.

#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct FakeTusbAudio {
    struct ClockSource {
        uint32_t id;
        std::u16string name;
    };
    struct DfuStatus {
        uint32_t state, done, total;
    };

    std::mutex mu;
    // Results per call, taken from the front; the default once a script runs out.
    std::deque<uint32_t> enumerateResults;
    uint32_t enumerateDefault = 0;
    std::deque<uint32_t> countResults;
    uint32_t countDefault = 1;
    std::deque<DfuStatus> dfuScript; // GetDfuStatus answers; the last one repeats
    DfuStatus dfuLast{0, 0, 0};
    std::deque<uint32_t> endDfuResults; // default 0
    uint32_t clockSourcesStatus = 0;
    std::vector<ClockSource> clockSources;
    uint32_t propertyWord = 0;

    uint32_t nextHandle = 7;
    std::set<uint32_t> openHandles;
    int opens = 0, closes = 0;
    std::vector<std::string> calls; // entry-point names without the prefix, in call order
    std::u16string loadedImage;

    void Reset() {
        std::lock_guard lock(mu);
        enumerateResults.clear();
        enumerateDefault = 0;
        countResults.clear();
        countDefault = 1;
        dfuScript.clear();
        dfuLast = {0, 0, 0};
        endDfuResults.clear();
        clockSourcesStatus = 0;
        clockSources.clear();
        propertyWord = 0;
        // Handles count up from the same place in every test: the driver's 255 means none open.
        nextHandle = 7;
        openHandles.clear();
        opens = closes = 0;
        calls.clear();
        loadedImage.clear();
    }
};

using FakeTusbAudioControlFn = FakeTusbAudio* (*)();
inline constexpr char kFakeTusbAudioControl[] = "FakeTusbAudioControl";
