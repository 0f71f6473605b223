#pragma once
// A system library opened by its soname when one of its functions is first needed, not by the
// loader at the program's start: every library mapped and bound before main delays the first
// window, and these serve only some paths (pictures of one kind, devices, wireless, spectra).

#include <dlfcn.h>

#include <cstdio>

class SystemLibrary {
public:
    // Lazy binding and a scope of its own, as the loader would have bound it. A library that
    // cannot be opened is reported on stderr and gives null for every name.
    explicit SystemLibrary(const char* soname) : handle_(dlopen(soname, RTLD_LAZY | RTLD_LOCAL)) {
        if (!handle_)
            std::fprintf(stderr, "cannot open %s: %s\n", soname, dlerror());
    }
    // Never closed: what its functions handed out (plans, contexts) may be held to the end.
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    // NAME with the type of its declaration, null when missing.
    template <typename Fn> Fn* Get(const char* name) {
        void* symbol = handle_ ? dlsym(handle_, name) : nullptr;
        if (!symbol)
            complete_ = false;
        return reinterpret_cast<Fn*>(symbol);
    }
    // Opened, and every name asked for was found.
    bool Complete() const { return handle_ && complete_; }

private:
    void* handle_;
    bool complete_ = true;
};
