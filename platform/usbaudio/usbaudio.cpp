/*
 * Opens a shared library by path and fills a table of function pointers from its symbols. Load
 * drops the previous library first, then checks the file, opens it and binds each name; a failing
 * step leaves through one exit that unloads again. After Load returns, the table is therefore
 * either fully bound or all null, and pointers copied from it must not be called after Unload.
 */
#include "platform/usbaudio/usbaudio.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace plat::usbaudio {

namespace {

template <typename Fn> bool Bind(void* module, const char* name, Fn* slot) {
    void* sym = dlsym(module, name);
    *slot = reinterpret_cast<Fn>(sym);
    return sym != nullptr;
}

} // namespace

bool DriverLibrary::Load(const std::string& path, std::string* error) {
    Unload();
    auto fail = [&](std::string why) {
        if (error)
            *error = std::move(why);
        Unload();
        return false;
    };
    // The path comes from configuration: only an existing regular file is loaded.
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail("not a regular file: " + path);
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the library's symbols from resolving those of libraries loaded later.
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) {
        // dlerror forgets its message once read, so the one result is kept and tested.
        const char* why = dlerror();
        return fail(why ? why : "cannot load " + path);
    }
    DriverCalls& c = calls_;
    // Binding stops at the first missing name; the slots filled before it are cleared by fail.
    bool ok = Bind(module_, "TUSBAUDIO_EnumerateDevices", &c.EnumerateDevices) &&
              Bind(module_, "TUSBAUDIO_OpenDeviceByIndex", &c.OpenDeviceByIndex) &&
              Bind(module_, "TUSBAUDIO_GetDeviceCount", &c.GetDeviceCount) &&
              Bind(module_, "TUSBAUDIO_GetSupportedClockSources", &c.GetSupportedClockSources) &&
              Bind(module_, "TUSBAUDIO_LoadFirmwareImageFromFile", &c.LoadFirmwareImageFromFile) &&
              Bind(module_, "TUSBAUDIO_StartDfuDownload", &c.StartDfuDownload) &&
              Bind(module_, "TUSBAUDIO_EndDfuProc", &c.EndDfuProc) &&
              Bind(module_, "TUSBAUDIO_StartDfuRevertToFactoryImage", &c.StartDfuRevertToFactoryImage) &&
              Bind(module_, "TUSBAUDIO_GetDfuStatus", &c.GetDfuStatus) &&
              Bind(module_, "TUSBAUDIO_GetDeviceProperties", &c.GetDeviceProperties) &&
              Bind(module_, "TUSBAUDIO_GetApiVersion", &c.GetApiVersion) &&
              Bind(module_, "TUSBAUDIO_CloseDevice", &c.CloseDevice);
    if (!ok)
        return fail("missing entry point in " + path);
    return true;
}

void DriverLibrary::Unload() {
    if (module_)
        dlclose(module_);
    module_ = nullptr;
    calls_ = DriverCalls{};
}

} // namespace plat::usbaudio
