/*
 * Gives modules their default behaviour: the constructor copies the engine entry and the module's
 * address, and OnMessage hands actions to the overridable HandleAction.
 */
#include "zema/zemodule.h"

ZeModule::ZeModule(const ZeModuleLoadRecord* record) {
    // A null record leaves the header's zero defaults in place.
    if (!record)
        return;
    entry = record->entry;
    manager = record->manager;
    id = {record->moduleId, record->stationId};
}

ZeModule::~ZeModule() = default;

int32_t ZeModule::OnMessage(uint32_t kind, int32_t code, void* answer, void* request) {
    switch (kind & 0xFF) {
    case KIND_ACTION:
        return HandleAction(static_cast<uint32_t>(code), static_cast<uint8_t*>(answer),
                            static_cast<uint8_t*>(request));
    case KIND_PERMS:
    case KIND_ANSWER:
    case KIND_RESERVED:
        return 1;
    default:
        return 0;
    }
}

int32_t ZeModule::HandleAction(uint32_t, uint8_t*, uint8_t*) {
    return 0;
}

// AnswerBlockSlot adds this size: slot 1 of ACT_GET_ZETS_INFO sits at 128 + 8 = 136.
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
