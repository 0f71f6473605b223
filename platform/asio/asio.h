#pragma once
// The low-latency driver interface: the driver list, loading a driver by name and the call set
// over the current driver that the low-latency streamer uses.
//
// Drivers are shared libraries listed in the settings store, one entry per driver n = 0, 1, ...:
//   ASIO\<n>\Description   the driver's name as hosts list and choose it
//   ASIO\<n>\Library       the library: a name in the program folder or an absolute path
//   ASIO\<n>\Parameters    text handed to the driver when it is created (driver-specific)
// The list ends at the first n without a description. A driver library exports
//   plat::asio::Driver* CreateAsioDriver(const char* parameters);
//   void DestroyAsioDriver(plat::asio::Driver*);
// Every driver calls back through the Callbacks table on a thread of its own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat::asio {

using AsioError = int32_t;
inline constexpr AsioError ASE_OK = 0;
inline constexpr AsioError ASE_NotPresent = -1000;
inline constexpr AsioError ASE_HWMalfunction = -999;
inline constexpr AsioError ASE_InvalidParameter = -998;
inline constexpr AsioError ASE_InvalidMode = -997;
inline constexpr AsioError ASE_NoClock = -995;
inline constexpr AsioError ASE_NoMemory = -994;

enum SampleType : int32_t {
    ASIOSTInt16LSB = 16,
    ASIOSTInt24LSB = 17, // packed, 3 bytes
    ASIOSTInt32LSB = 18,
    ASIOSTFloat32LSB = 19,
};

struct DriverInfo {
    int32_t asioVersion;
    int32_t driverVersion;
    char name[32];
    char errorMessage[124];
    void* sysRef;
};

// 16 bytes with 32-bit pointers; native widths here.
struct BufferInfo {
    int32_t isInput;
    int32_t channelNum;
    void* buffers[2];
};

// 52 bytes.
struct ChannelInfo {
    int32_t channel;
    int32_t isInput;
    int32_t isActive;
    int32_t channelGroup;
    int32_t type;
    char name[32];
};
static_assert(sizeof(ChannelInfo) == 52);

struct Time {
    double speed;
    int64_t samplePosition;
    int64_t systemTime;
    double sampleRate;
    uint32_t flags; // kSystemTimeValid | kSamplePositionValid
};
inline constexpr uint32_t kSystemTimeValid = 1, kSamplePositionValid = 2;

struct Callbacks {
    void (*bufferSwitch)(long index, int32_t directProcess);
    void (*sampleRateDidChange)(double rate);
    long (*asioMessage)(long selector, long value, void* message, double* opt);
    Time* (*bufferSwitchTimeInfo)(Time* params, long index, int32_t directProcess);
};

// asioMessage selectors.
enum : long {
    kAsioSelectorSupported = 1,
    kAsioEngineVersion = 2,
    kAsioResetRequest = 3,
    kAsioBufferSizeChange = 4,
    kAsioResyncRequest = 5,
    kAsioLatenciesChanged = 6,
    kAsioSupportsTimeInfo = 7,
    kAsioSupportsTimeCode = 8,
    kAsioSupportsInputMonitor = 10,
};

// One driver object, created by its library.
class Driver {
public:
    virtual ~Driver() = default;
    virtual AsioError Init(DriverInfo* info) = 0;
    virtual AsioError Exit() = 0;
    virtual AsioError GetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred,
                                    int32_t* granularity) = 0;
    virtual AsioError GetSampleRate(double* rate) = 0;
    virtual AsioError SetSampleRate(double rate) = 0;
    virtual AsioError GetChannels(int32_t* inputs, int32_t* outputs) = 0;
    virtual AsioError GetChannelInfo(ChannelInfo* info) = 0;
    virtual AsioError GetLatencies(int32_t* input, int32_t* output) = 0;
    virtual AsioError OutputReady() = 0;
    virtual AsioError CreateBuffers(BufferInfo* infos, int32_t count, int32_t bufferSize,
                                    const Callbacks* callbacks) = 0;
    virtual AsioError DisposeBuffers() = 0;
    virtual AsioError Start() = 0;
    virtual AsioError Stop() = 0;
    virtual AsioError ControlPanel() = 0;
    virtual AsioError GetSamplePosition(int64_t* position, int64_t* systemTime) = 0;
};

typedef Driver* (*CreateDriverFn)(const char* parameters);
typedef void (*DestroyDriverFn)(Driver* driver);

struct DriverEntry {
    std::string description;
    std::string library;
    std::string parameters;
};

// The drivers listed in the settings store, in list order.
class AsioDriverList {
public:
    AsioDriverList();
    int32_t asioGetNumDev() const { return static_cast<int32_t>(entries_.size()); }
    // Copies at most maxChars characters and a terminator; 0 on success.
    int32_t asioGetDriverName(int32_t index, char* buffer, int32_t maxChars) const;
    const DriverEntry* Entry(int32_t index) const;

private:
    std::vector<DriverEntry> entries_;
};

// ---- the current driver of this library ----

// Loads the listed driver of that name (exact match) and makes it current; false when none is
// listed under that name or its library cannot be loaded or creates nothing.
bool loadAsioDriver(const char* name);
// Destroys the current driver and unloads its library.
void removeCurrentDriver();
bool HasDriverLoader();

AsioError ASIOInit(DriverInfo* info);
AsioError ASIOExit();
AsioError ASIOGetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred, int32_t* granularity);
AsioError ASIOGetSampleRate(double* rate);
AsioError ASIOSetSampleRate(double rate);
AsioError ASIOGetChannels(int32_t* inputs, int32_t* outputs);
AsioError ASIOGetChannelInfo(ChannelInfo* info);
AsioError ASIOGetLatencies(int32_t* input, int32_t* output);
AsioError ASIOOutputReady();
AsioError ASIOCreateBuffers(BufferInfo* infos, int32_t count, int32_t bufferSize, const Callbacks* callbacks);
AsioError ASIODisposeBuffers();
AsioError ASIOStart();
AsioError ASIOStop();
AsioError ASIOControlPanel();
AsioError ASIOGetSamplePosition(int64_t* position, int64_t* systemTime);

// Bytes of one sample of a type; 0 for a type the interface does not know.
int SampleBytes(int32_t type);

// "key=value;key=value" parameters of a driver entry.
std::string ParameterValue(const std::string& parameters, const std::string& key,
                           const std::string& fallback = "");

} // namespace plat::asio
