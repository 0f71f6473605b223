// Library exports of the graph-manager module.

#include <cstring>
#include <new>

#include "plexor/plexor.h"

// Gives the host three entry points with C linkage: one describes the module, one creates a Plexor
// from a load record, giving null when its memory cannot be allocated, and one deletes it.
#define PLEXOR_EXPORT extern "C" __attribute__((visibility("default")))

PLEXOR_EXPORT void GetGeneralInfo(ZeModuleInfo* info) {
    if (!info)
        return;
    std::memset(info->name, 0, sizeof info->name);
    std::strncpy(info->name, "Plexor", sizeof info->name - 1);
    info->kind = ZEMODULE_KIND_GRAPH_MANAGER;
    info->windowFlags = 0;
}

PLEXOR_EXPORT ZeModule* LoadZeModule(const ZeModuleLoadRecord* record) {
    return new (std::nothrow) Plexor(record);
}

PLEXOR_EXPORT void UnLoadZeModule(ZeModule* module) {
    delete module;
}
