/*
 * Finds drivers in the settings store, loads one as a shared library and forwards the host's calls
 * to it. An AsioDriverList is a snapshot read when it is constructed; loadAsioDriver builds a
 * fresh one, opens the matching entry's library and stores the library, destroy function and
 * driver object together as the single current driver. The ASIO functions reach that object
 * through D(). Nothing here locks it, so loading or removing a driver must not overlap with calls
 * through it.
 */
#include "platform/asio/asio.h"

#include <cstring>

#include "base/settings.h"
#include "base/utf16.h"
#include "platform/process/library.h"

namespace plat::asio {

namespace {

std::string ReadSetting(const std::string& name) {
    std::u16string wide = Utf8ToUtf16(name);
    // Zeroed first, so a lookup that writes nothing reads back as an empty string, which ends the
    // driver list.
    char16_t buffer[1024] = {};
    GetRegistryString(wide.c_str(), buffer, 1024);
    return Utf16ToUtf8(buffer);
}

// The current driver, as the host layer keeps one per library.
struct Current {
    std::unique_ptr<plat::Library> library;
    // Points into the library's code, so it may be called only while library is still loaded.
    DestroyDriverFn destroy = nullptr;
    Driver* driver = nullptr;
};

// Built on first use, so it does not depend on the order in which other static objects are
// constructed.
Current& TheCurrent() {
    static Current current;
    return current;
}

Driver* D() {
    return TheCurrent().driver;
}

} // namespace

AsioDriverList::AsioDriverList() {
    for (int n = 0;; ++n) {
        std::string base = "ASIO\\" + std::to_string(n) + "\\";
        DriverEntry e{ReadSetting(base + "Description"), ReadSetting(base + "Library"),
                      ReadSetting(base + "Parameters")};
        if (e.description.empty())
            break;
        // An entry that lacks only its library is still listed and counted; loadAsioDriver passes
        // over it.
        entries_.push_back(std::move(e));
    }
}

int32_t AsioDriverList::asioGetDriverName(int32_t index, char* buffer, int32_t maxChars) const {
    const DriverEntry* e = Entry(index);
    if (!e || !buffer || maxChars <= 0)
        return ASE_NotPresent;
    // The terminator comes on top of maxChars: with maxChars 32, a 40-character description writes
    // 33 bytes, so the buffer needs maxChars + 1.
    size_t n = std::min<size_t>(e->description.size(), static_cast<size_t>(maxChars));
    std::memcpy(buffer, e->description.data(), n);
    buffer[n] = 0;
    return 0;
}

// The pointer refers into entries_ and is good only as long as the list lives.
const DriverEntry* AsioDriverList::Entry(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < entries_.size() ? &entries_[static_cast<size_t>(index)]
                                                                      : nullptr;
}

bool loadAsioDriver(const char* name) {
    // The old driver goes before the name is even checked, so every failure below leaves no
    // current driver.
    removeCurrentDriver();
    if (!name || !*name)
        return false;
    AsioDriverList list;
    for (int32_t i = 0; i < list.asioGetNumDev(); ++i) {
        const DriverEntry* e = list.Entry(i);
        if (e->description != name || e->library.empty())
            continue;
        // The settings name a driver of the user's own choice: an absolute path is taken as it
        // stands, anything else only from the program folder.
        std::unique_ptr<plat::Library> lib = e->library[0] == '/'
                                                 ? plat::Library::OpenPath(e->library)
                                                 : plat::Library::OpenFromProgramFolder(e->library);
        // The first match that names a library decides: if it fails, later entries with the same
        // description are not tried. Returning early also lets lib unload the library.
        if (!lib)
            return false;
        auto create = lib->Function<CreateDriverFn>("CreateAsioDriver");
        auto destroy = lib->Function<DestroyDriverFn>("DestroyAsioDriver");
        if (!create || !destroy)
            return false;
        // The parameter text belongs to the local list, so a driver that needs it after creation
        // must copy it.
        Driver* driver = create(e->parameters.c_str());
        if (!driver)
            return false;
        Current& c = TheCurrent();
        c.library = std::move(lib);
        c.destroy = destroy;
        c.driver = driver;
        return true;
    }
    return false;
}

void removeCurrentDriver() {
    Current& c = TheCurrent();
    // The driver is destroyed before the library is released, because its code lives there.
    if (c.driver && c.destroy)
        c.destroy(c.driver);
    c.driver = nullptr;
    c.destroy = nullptr;
    c.library.reset();
}

bool HasDriverLoader() {
    return D() != nullptr;
}

// Loading does not initialise the driver; the host calls this itself. Like the calls below, it
// returns ASE_NotPresent when no driver is current.
AsioError ASIOInit(DriverInfo* info) {
    return D() ? D()->Init(info) : ASE_NotPresent;
}
AsioError ASIOExit() {
    return D() ? D()->Exit() : ASE_NotPresent;
}
AsioError ASIOGetBufferSize(int32_t* a, int32_t* b, int32_t* c, int32_t* d) {
    return D() ? D()->GetBufferSize(a, b, c, d) : ASE_NotPresent;
}
AsioError ASIOGetSampleRate(double* rate) {
    return D() ? D()->GetSampleRate(rate) : ASE_NotPresent;
}
AsioError ASIOSetSampleRate(double rate) {
    return D() ? D()->SetSampleRate(rate) : ASE_NotPresent;
}
AsioError ASIOGetChannels(int32_t* in, int32_t* out) {
    return D() ? D()->GetChannels(in, out) : ASE_NotPresent;
}
AsioError ASIOGetChannelInfo(ChannelInfo* info) {
    return D() ? D()->GetChannelInfo(info) : ASE_NotPresent;
}
AsioError ASIOGetLatencies(int32_t* in, int32_t* out) {
    return D() ? D()->GetLatencies(in, out) : ASE_NotPresent;
}
AsioError ASIOOutputReady() {
    return D() ? D()->OutputReady() : ASE_NotPresent;
}
AsioError ASIOCreateBuffers(BufferInfo* infos, int32_t count, int32_t size, const Callbacks* cb) {
    return D() ? D()->CreateBuffers(infos, count, size, cb) : ASE_NotPresent;
}
AsioError ASIODisposeBuffers() {
    return D() ? D()->DisposeBuffers() : ASE_NotPresent;
}
AsioError ASIOStart() {
    return D() ? D()->Start() : ASE_NotPresent;
}
AsioError ASIOStop() {
    return D() ? D()->Stop() : ASE_NotPresent;
}
AsioError ASIOControlPanel() {
    return D() ? D()->ControlPanel() : ASE_NotPresent;
}
AsioError ASIOGetSamplePosition(int64_t* position, int64_t* time) {
    return D() ? D()->GetSamplePosition(position, time) : ASE_NotPresent;
}

int SampleBytes(int32_t type) {
    switch (type) {
    case ASIOSTInt16LSB:
        return 2;
    case ASIOSTInt24LSB:
        return 3;
    case ASIOSTInt32LSB:
    case ASIOSTFloat32LSB:
        return 4;
    default:
        return 0;
    }
}

// The first item with exactly this key wins, and spaces count. Only the first '=' splits an item,
// so "client=a=b" gives "a=b", while "client=" gives an empty string, not the fallback.
std::string ParameterValue(const std::string& parameters, const std::string& key,
                           const std::string& fallback) {
    size_t at = 0;
    // With "a=1;" the second pass starts at 4, the string's size, finds an empty item and moves to
    // 5, which ends the loop.
    while (at <= parameters.size()) {
        size_t end = parameters.find(';', at);
        if (end == std::string::npos)
            end = parameters.size();
        std::string item = parameters.substr(at, end - at);
        size_t eq = item.find('=');
        if (eq != std::string::npos && item.substr(0, eq) == key)
            return item.substr(eq + 1);
        at = end + 1;
    }
    return fallback;
}

} // namespace plat::asio
