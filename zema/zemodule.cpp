#include "zema/zemodule.h"

ZeModule::ZeModule(const ZeModuleLoadRecord* record) {
    if (!record)
        return;
    entry = record->entry;
    manager = record->manager;
    id = {record->moduleId, record->stationId};
}

ZeModule::~ZeModule() = default;

int32_t ZeModule::OnMessage(uint32_t, int32_t, void*, void*) {
    return 0;
}

uint32_t VariableAnswerFixedSize(uint32_t code) {
    switch (code) {
    case ACT_GET_ZETS_INFO:
        return 128;
    case ACT_GET_STREAMER_INFO:
        return 96;
    case ACT_GET_ZETS_LIST:
    case ACT_USER_MESSAGE:
    case ACT_GET_RTWATCH_LIST:
        return 72;
    default:
        return 0;
    }
}
