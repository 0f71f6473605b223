// Entry points of the analyzer effect library.

#include <cstdio>

#include "analyzer/plugin.h"

#define SORVIK_API extern "C" __attribute__((visibility("default")))

namespace {

void WriteInfo(char* name, uint32_t* id, EffectInfo* info) {
    if (name)
        std::snprintf(name, 13, "%s", analyzer::kEffectName);
    if (id)
        *id = analyzer::kEffectId;
    if (info) {
        info->inputs = 1;
        info->outputs = 4;
        info->maskLow = 1;
    }
}

} // namespace

SORVIK_API void GetInfoEffect(char* name, uint32_t* id, EffectInfo* info) {
    WriteInfo(name, id, info);
}

SORVIK_API void QXZETSDefProps(char* name, uint32_t* id, EffectInfo* info) {
    WriteInfo(name, id, info);
}

SORVIK_API QXEffect* LoadEffect(HostCallback host, void* hostContext, intptr_t word) {
    return analyzer::PlugIn::Create(host, hostContext, word);
}

// The analyzer's threads are joined by its destructor, before the library can be unloaded.
SORVIK_API void UnLoadEffect(QXEffect* effect) {
    if (effect)
        effect->ops->Destroy(effect, 1);
}
