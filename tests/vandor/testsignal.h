/*
 * Gives tests a hand on the fake audio driver and puts it in the settings store where the streamer
 * looks for drivers. ListTestDrivers has to come before the code that reads the list, and
 * DriverChoice then builds the message that picks an entry by its index or name. TestSignalControl
 * looks up the driver's exports, so a test can stall it, count its buffers and read back what it
 * played.
 */
#pragma once
// The test-signal driver's control exports, reached through the library the driver list loads.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct TestSignalControl {
    void* handle = nullptr;
    void (*stall)(int) = nullptr;
    int64_t (*buffers)() = nullptr;
    int (*inits)() = nullptr;
    int (*outputReadies)() = nullptr;
    long (*thread)() = nullptr;
    double (*inputSample)(int, int64_t) = nullptr;
    size_t (*captured)(int, double*, size_t) = nullptr;
    void (*reset)() = nullptr;

    // True only when each export was found. dlopen of a file already loaded returns that same
    // copy, so these calls act on the state the streamer's driver uses.
    bool Open(const char* path) {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
        stall = reinterpret_cast<void (*)(int)>(dlsym(handle, "TestSignalStall"));
        buffers = reinterpret_cast<int64_t (*)()>(dlsym(handle, "TestSignalBuffers"));
        inits = reinterpret_cast<int (*)()>(dlsym(handle, "TestSignalInits"));
        outputReadies = reinterpret_cast<int (*)()>(dlsym(handle, "TestSignalOutputReadies"));
        thread = reinterpret_cast<long (*)()>(dlsym(handle, "TestSignalThread"));
        inputSample = reinterpret_cast<double (*)(int, int64_t)>(dlsym(handle, "TestSignalInputSample"));
        captured = reinterpret_cast<size_t (*)(int, double*, size_t)>(dlsym(handle, "TestSignalCaptured"));
        reset = reinterpret_cast<void (*)()>(dlsym(handle, "TestSignalReset"));
        return stall && buffers && inits && outputReadies && thread && inputSample && captured && reset;
    }
    // The reset must come before dlclose, as its code lives in the library. The function pointers
    // keep their values, so call none of them afterwards.
    void Close() {
        if (handle) {
            reset();
            dlclose(handle);
        }
        handle = nullptr;
    }
    std::vector<double> Captured(int channel) {
        // The first call passes no buffer and only gives the size; the second fills the vector and
        // its result sets the final length.
        std::vector<double> v(captured(channel, nullptr, 0));
        v.resize(captured(channel, v.data(), v.size()));
        return v;
    }
};

// Lists drivers in the settings store: each {description, parameters} of the test-signal library.
inline void ListTestDrivers(const std::vector<std::pair<std::string, std::string>>& drivers,
                            const char* library = TEST_SIGNAL_DRIVER_PATH) {
    for (size_t n = 0; n < drivers.size(); ++n) {
        std::string base = "ASIO\\" + std::to_string(n) + "\\";
        SetSetting(base + "Description", drivers[n].first);
        SetSetting(base + "Library", library);
        SetSetting(base + "Parameters", drivers[n].second);
    }
}

// The request of ACT_SET_STREAMER_INFO that chooses a driver: {index, length with NUL, slot}.
inline std::vector<uint8_t> DriverChoice(uint32_t index, const std::string& name) {
    // The vector starts zeroed, which supplies the name's NUL. "TestSignal B" makes 96 + 12 + 13 =
    // 121 bytes.
    std::vector<uint8_t> r(96 + 12 + name.size() + 1, 0);
    SetU32(r.data(), 72, 1);
    SetU32(r.data(), 76, 0);
    SetU32(r.data(), 80, 1);
    SetU32(r.data(), 84, static_cast<uint32_t>(12 + name.size() + 1));
    SetU32(r.data(), 88, 96);
    SetU32(r.data(), 96, index);
    SetU32(r.data(), 100, name.empty() ? 0 : static_cast<uint32_t>(name.size() + 1));
    SetU32(r.data(), 104, name.empty() ? 0 : 108);
    std::memcpy(r.data() + 108, name.data(), name.size());
    return r;
}
