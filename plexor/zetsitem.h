#pragma once
// ZetsItem: one loaded effect inside the graph manager. It owns the effect library, the effect
// object, the node's pins, the declared parameters with their listeners and the queue of
// parameter requests, and it answers the effect's host callback.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process/library.h"
#include "platform/window/types.h"
#include "plexor/pinobject.h"

class Plexor;
struct ZarazRecord;

// A declared parameter: the declaration with the node's own copies of its block and options.
struct ParameterRecord {
    ParameterDeclaration decl{};
    std::vector<uint8_t> block;
    std::vector<QXOption> options;
    uint32_t flagWord = 0;
    std::vector<ZeModuleId> listeners;
};

struct ParameterRequest {
    int32_t kind = 0; // HOST_DECLARE_PARAMETER, HOST_REMOVE_PARAMETER or HOST_UPDATE_PARAMETER
    ParameterRecord param;
    uint32_t word = 0; // flag word of a declaration, update flags of an update
};

// The 304 bytes of parameter information: the 300-byte declaration (block slot 0), then the
// flag word.
constexpr size_t kParameterInfoSize = 304;
void ParameterInfoToWire(const ParameterDeclaration& decl, uint32_t flagWord, uint8_t* out);
// Value description block in its wire form (choice lists as 16 bytes plus options), or empty
// when the block is not appended. optionsAt is where the options land, from the record start.
std::vector<uint8_t> BlockToWire(const ParameterRecord& param, uint32_t optionsAt);

class ZetsItem {
public:
    ZetsItem(uint32_t id, Plexor* owner, const ZeModuleId* requester);
    ~ZetsItem();
    ZetsItem(const ZetsItem&) = delete;
    ZetsItem& operator=(const ZetsItem&) = delete;

    int Attach(std::unique_ptr<plat::Library> library, const std::u16string& path, QXEffect* effect,
               const EffectInfo& info);
    int Start(ZarazRecord* graph);
    int Stop(ZarazRecord* graph);
    void PreFrame(ZarazRecord* graph);
    void PostFrame(ZarazRecord* graph);
    int ProcessIfReady(ZarazRecord* graph);
    int OnFrameSizeChanged(const ZeModuleId& streamer, uint64_t mask, uint32_t frames);
    int OnSampleRateChanged(const ZeModuleId& streamer, uint64_t mask, double rate);

    int GetParameterValue(int32_t id, void* buffer, uint32_t size, uint32_t direct, uint32_t lock);
    int SetParameterValue(int32_t id, const void* data, uint32_t size, uint32_t direct, uint32_t lock);
    int GetParameterInfo(int32_t id, uint8_t* out);
    int GetParameterList(uint32_t** list, int32_t* count);
    int Listen(const uint8_t* request, uint8_t* answer);
    int ShowWindow(const uint8_t* request, uint8_t* answer);
    void ApplyRequests();

    int DisconnectAll(bool deferred, const ZeModuleId* cause);
    PinObject* FindPin(uint32_t direction, uint32_t index);
    PinObject* FindPinByConnection(uint64_t id);
    uint32_t PinCount(uint32_t direction);
    const std::vector<PinObject*>& Pins(uint32_t direction) { return direction == 0 ? inputs_ : outputs_; }
    // Tells the effect that a pin was connected (with its layout when the buffer's changed) or
    // disconnected.
    void TellConnected(PinObject* pin, bool changed);
    void TellDisconnected(PinObject* pin);

    int32_t HostOpcode(int32_t opcode, int32_t index, intptr_t value);

    void Lock();
    bool TryLock();
    void Unlock();

    uint32_t id() const { return id_; }
    ZetsId zetsId() const;
    QXEffect* effect() const { return effect_; }
    void AdoptEffect(QXEffect* effect) {
        if (!effect_)
            effect_ = effect;
    }
    const std::u16string& path() const { return path_; }
    const std::u16string& name() const { return name_; }
    uint64_t user1 = 0, user2 = 0; // the two layout values, kept as 64-bit words
    ZeModuleId requester{};
    ZeModuleId removalCause{};
    bool removing = false;
    uint64_t mask() const { return EffectInfoMask(info_); }

private:
    PinObject* NewPin(uint32_t direction, uint32_t index, const PinRecord* given);
    void RebuildArrays();
    void ClearReady(uint64_t streamerId);
    int SetPinCount(uint32_t direction, int32_t count, const PinRecord* given);
    int InsertPin(uint32_t direction, int32_t position, const PinRecord* given);
    int RemovePin(uint32_t direction, int32_t index);
    int SetPinFormat(uint32_t direction, int32_t index, const PinRecord* record);
    void Reshare(PinObject* pin);
    int QueueRequest(int32_t kind, int32_t index, const ParameterDeclaration* decl);
    bool CopyParameter(const ParameterDeclaration* decl, ParameterRecord* out);
    ParameterRecord* FindParameter(int32_t id);
    // Declared size of a parameter that a value of this size may be read or written through;
    // -1 when it is not declared, or the value is too small and not a text.
    int32_t DeclaredRoom(int32_t id, uint32_t size);
    void ParameterChanged(int32_t id);
    const ZeModuleId* Cause() const;

    uint32_t id_;
    Plexor* owner_;
    QXEffect* effect_ = nullptr;
    std::u16string path_;
    std::u16string name_;
    std::unique_ptr<plat::Library> library_;
    EffectInfo info_{};
    std::vector<PinObject*> inputs_, outputs_; // owned
    std::vector<PinRecord*> inputArray_, outputArray_;
    std::vector<ParameterRecord> params_;
    std::recursive_mutex paramLock_;
    std::deque<ParameterRequest> requests_;
    std::recursive_mutex requestLock_;
    uint32_t effectWindow_ = 0;
    plat::Hwnd window_ = 0;
    bool setup_ = true;
    std::recursive_mutex nodeLock_;
    uint64_t doneMask_ = 0;
    std::vector<uint8_t> scratch_; // room for direct parameter reads
};
