// AsioModule: the module host of the low-latency streamer, and the library's entry points.

#include <cstring>

#include "streamer/streamermodule.h"
#include "vandor/vandor.h"

#define VANDOR_API extern "C" __attribute__((visibility("default")))

namespace {

const StreamerModuleConfig kAsioModule{"ASIOMODULE.WND.MANAGER", false, true};

// Passed by address to StreamerModule, so the host code creates its streamer without knowing the
// Vandor type; the module becomes the streamer's owner.
GenericStreamer* MakeVandor(StreamerModule* module) {
    return new Vandor(module);
}

} // namespace

VANDOR_API ZeModule* LoadZeModule(const ZeModuleLoadRecord* record) {
    return new StreamerModule(record, kAsioModule, &MakeVandor);
}

// Pairs with LoadZeModule: the object came from new in this library, so it is deleted here too. A
// null pointer does nothing.
VANDOR_API void UnLoadZeModule(ZeModule* module) {
    delete module;
}

VANDOR_API void GetGeneralInfo(ZeModuleInfo* info) {
    if (!info)
        return;
    std::strncpy(info->name, "AsioModule", sizeof info->name - 1);
    info->kind = ZEMODULE_KIND_STREAMER;
    info->windowFlags = 0;
}
