// DirectModule: the module host of the capture/render streamer, and the library's entry points.

#include <cstring>

#include "kelmar/kelmar.h"
#include "streamer/streamermodule.h"

#define KELMAR_API extern "C" __attribute__((visibility("default")))

namespace {

// The window exists before the streamer: devices are opened for it.
const StreamerModuleConfig kDirectModule{"DIRECTMODULE.WND.MANAGER", true, false};

GenericStreamer* MakeKelmar(StreamerModule* module) {
    return new Kelmar(module);
}

} // namespace

KELMAR_API ZeModule* LoadZeModule(const ZeModuleLoadRecord* record) {
    return new StreamerModule(record, kDirectModule, &MakeKelmar);
}

KELMAR_API void UnLoadZeModule(ZeModule* module) {
    delete module;
}

KELMAR_API void GetGeneralInfo(ZeModuleInfo* info) {
    if (!info)
        return;
    std::strncpy(info->name, "AsioModule", sizeof info->name - 1);
    info->kind = ZEMODULE_KIND_STREAMER;
    info->windowFlags = 0;
}
