#pragma once
// Tests that run the engine keep its modules mapped after the engine lets them go, so that what
// their system libraries keep is still known by name when the leak check runs.

#include <dlfcn.h>

#include <string>

inline void KeepEngineModulesMapped() {
    static const bool kept = [] {
        for (const char* name : {"Vandor.so", "Kelmar.so", "Plexor.so", "Sorvik.so"})
            dlopen((std::string(QHD_BIN_DIR) + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
        return true;
    }();
    (void)kept;
}
