/*
 * Thin wrappers over the dl calls, whose lookup and release accept a null handle.
 */
#include "zema/zelibrary.h"

#include <dlfcn.h>

void* LoadLibraryPath(const std::string& path, std::string* error) {
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h && error) {
        // Reading dlerror clears it, so one call's result serves both uses.
        const char* e = ::dlerror();
        *error = e ? e : "unknown";
    }
    return h;
}

void* GetLibrarySymbol(void* library, const char* name) { return library ? ::dlsym(library, name) : nullptr; }

void FreeLibraryHandle(void* library) {
    if (library) ::dlclose(library);
}
