/*
 * Runs one effect node: it owns the loaded library, the effect, its pins and its declared
 * parameters, and carries calls between the effect and the graph manager. Attach takes over a
 * loaded effect, creates its pins and lets it declare parameters; afterwards the effect calls back
 * through HostOpcode, while frames pass through PreFrame, ProcessIfReady and PostFrame. A free pin
 * has its own buffer, and a connected pair shares one. Parameter changes are queued by
 * QueueRequest and carried out by ApplyRequests, either from a message to the node's window or
 * before the next access to a declared parameter. The node lock guards pins and frames, while the
 * request and parameter locks guard the queue and the parameter list.
 */
#include "plexor/zetsitem.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "base/utf16.h"
#include "platform/window/window.h"
#include "plexor/plexor.h"
#include "zema/zemoduleutility.h"

namespace {

constexpr const char* kNodeClass = "ZETS.WND.MANAGER";
// Direct parameter reads and writes name no size: the effect works on a zeroed room this large
// and the caller's buffer receives only what it can hold.
constexpr size_t kDirectRoom = 64 * 1024;

// Runs on the thread that created the node's window, so an effect can queue a parameter change
// from another thread and go on without waiting for it to be applied.
plat::LResult NodeWindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l) {
    if (msg == plat::wm::Create) {
        auto* cs = reinterpret_cast<plat::CreateStruct*>(l);
        plat::SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(cs->createParams));
    } else if (msg == kMsgApplyParameterRequests) {
        if (auto* node = reinterpret_cast<ZetsItem*>(plat::GetWindowUserData(hwnd)))
            node->ApplyRequests();
    }
    return plat::DefWindowProc(hwnd, msg, w, l);
}

// Keeps the low 32 bits and widens them with their sign, as is done for streamer ids when a graph
// is stored: 0x80000000 becomes 0xFFFFFFFF80000000. A plain zero extension would not match such a
// graph's mask.
uint64_t SignExtend(intptr_t word) {
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(word)));
}

// Checked before a block's own size field is used as a copy length, so it also bounds how much is
// read from the effect's memory.
bool ValidBlockSize(int32_t size) {
    return size == 24 || size == 32 || size == 40 || size == 296 || size == 572;
}

// A type without a case of its own gets the whole range of a double, which leaves finite limits as
// they are.
void TypeLimits(int32_t type, double* lo, double* hi) {
    switch (type) {
    case PARAM_TYPE_U8:
        *lo = 0, *hi = 255;
        break;
    case PARAM_TYPE_I16:
        *lo = -32768, *hi = 32767;
        break;
    case PARAM_TYPE_U16:
        *lo = 0, *hi = 65535;
        break;
    case PARAM_TYPE_I32:
        *lo = -2147483648.0, *hi = 2147483647.0;
        break;
    case PARAM_TYPE_U32:
        *lo = 0, *hi = 4294967295.0;
        break;
    case PARAM_TYPE_FLOAT:
        *lo = -3.4028234663852886e38, *hi = 3.4028234663852886e38;
        break;
    default:
        *lo = -DBL_MAX, *hi = DBL_MAX;
        break;
    }
}

// Orders a range's limits and keeps them inside the type's range; equal limits become the
// type's full range.
void ClampRange(int32_t type, double* maximum, double* minimum) {
    if (*minimum > *maximum)
        std::swap(*minimum, *maximum);
    double lo, hi;
    TypeLimits(type, &lo, &hi);
    *minimum = std::clamp(*minimum, lo, hi);
    *maximum = std::clamp(*maximum, lo, hi);
    // Clamping can make two different limits equal: 300 and 400 for an unsigned byte both become
    // 255, and the range then opens to 0 to 255.
    if (*minimum == *maximum)
        *minimum = lo, *maximum = hi;
}

} // namespace

// Writes 304 bytes, which out must have room for: 296 from the declaration, a zero word, and the
// flag word.
void ParameterInfoToWire(const ParameterDeclaration& decl, uint32_t flagWord, uint8_t* out) {
    std::memcpy(out, &decl, 296);
    SetU32(out, 296, 0);
    SetU32(out, 300, flagWord);
}

// Gives an empty result if there is no block, its kind or size is not accepted, or a choice block
// has no options. For a choice block, optionsAt is the position the result will take in the
// receiving record.
std::vector<uint8_t> BlockToWire(const ParameterRecord& param, uint32_t optionsAt) {
    std::vector<uint8_t> wire;
    if (param.block.size() < sizeof(QXBlockHeader))
        return wire;
    auto* header = reinterpret_cast<const QXBlockHeader*>(param.block.data());
    if (header->kind < 1 || header->kind > 6 || !ValidBlockSize(header->size))
        return wire;
    // A choice block holds a pointer to its options, which means nothing in a wire record. It is
    // replaced by a 16-byte head with the options right behind it.
    if (header->kind == PARAM_BLOCK_CHOICE && header->size == static_cast<int32_t>(sizeof(QXChoiceBlock))) {
        if (param.options.empty())
            return wire;
        wire.assign(16 + sizeof(QXOption) * param.options.size(), 0);
        SetU32(wire.data(), 0, PARAM_BLOCK_CHOICE);
        SetU32(wire.data(), 4, 16);
        SetU32(wire.data(), 8, static_cast<uint32_t>(param.options.size()));
        // The options start 16 bytes into this block, so a block placed at 400 records 416.
        SetU32(wire.data(), 12, optionsAt + 16);
        std::memcpy(wire.data() + 16, param.options.data(), sizeof(QXOption) * param.options.size());
        return wire;
    }
    wire.assign(param.block.begin(), param.block.end());
    return wire;
}

ZetsItem::ZetsItem(uint32_t id, Plexor* owner, const ZeModuleId* requester_) : id_(id), owner_(owner) {
    if (requester_)
        requester = *requester_;
    plat::WindowClass cls;
    cls.name = kNodeClass;
    cls.proc = &NodeWindowProc;
    plat::RegisterClass(cls);
    // The parent kHwndMessage makes this a message-only window, which is not shown and serves to
    // receive the posted request message.
    window_ =
        plat::CreateWindowEx(0, kNodeClass, "", plat::ws::Disabled, 0, 0, 0, 0, plat::kHwndMessage, 0, this);
}

// The effect and its window are destroyed while library_ is still loaded, because their code lies
// in it. The pins follow, and only then is the library released.
ZetsItem::~ZetsItem() {
    if (library_ && effect_) {
        if (effectWindow_ && plat::IsWindow(effectWindow_))
            plat::DestroyWindow(effectWindow_);
        // A library that exports UnLoadEffect disposes of its effect itself; otherwise the effect
        // is destroyed through its own function table.
        if (auto unload = library_->Function<UnLoadEffectFn>("UnLoadEffect"))
            unload(effect_);
        else
            effect_->ops->Destroy(effect_, 1);
    }
    effect_ = nullptr;
    for (auto* list : {&inputs_, &outputs_}) {
        for (PinObject* pin : *list) {
            // With a peer still set the buffer is shared, and freeing it here would leave the
            // other pin with a dangling pointer.
            if (!pin->peer)
                std::free(pin->record.buffer);
            delete pin;
        }
        list->clear();
    }
    library_.reset();
    if (window_)
        plat::DestroyWindow(window_);
    // The last node takes the class with it: its procedure lies in this library, and a library
    // loaded later at the same address must never be taken for it.
    plat::UnregisterClass(kNodeClass);
}

ZetsId ZetsItem::zetsId() const {
    return ZetsId{id_, owner_->id};
}

// While the node is being removed, this names the module that asked for the removal, so that
// notifications sent meanwhile can carry it as their cause. At other times it is null.
const ZeModuleId* ZetsItem::Cause() const {
    return removing ? &removalCause : nullptr;
}

void ZetsItem::Lock() {
    nodeLock_.lock();
}
bool ZetsItem::TryLock() {
    return nodeLock_.try_lock();
}
void ZetsItem::Unlock() {
    nodeLock_.unlock();
}

// Takes ownership of the library. While setup_ holds, parameter requests are queued without a
// window message and the pin count opcodes can fall back on info_. Clearing it at the end is
// followed by one message that applies everything queued so far.
int ZetsItem::Attach(std::unique_ptr<plat::Library> library, const std::u16string& path, QXEffect* effect,
                     const EffectInfo& info) {
    if (!effect || !owner_)
        return 0;
    info_ = info;
    library_ = std::move(library);
    path_ = path.substr(0, 260);
    effect_ = effect;
    char name[261] = {};
    effect_->ops->GetName(effect_, name);
    // Ends the text even if the effect filled the whole array.
    name[260] = 0;
    if (name[0]) {
        name_ = Utf8ToUtf16(name);
        if (name_.empty()) {
            // A name that cannot be converted is replaced by the file name without its extension:
            // /fx/gain.dll gives gain. Without a slash npos + 1 is 0, so the whole path is taken
            // as the file name.
            std::u16string file = path_.substr(path_.find_last_of(u"/\\") + 1);
            name_ = file.substr(0, file.find_last_of(u'.'));
        }
    }
    effectWindow_ = effect_->ops->GetWindow(effect_);
    for (uint32_t direction = 0; direction < 2; ++direction) {
        uint32_t wanted = direction == 0 ? info_.inputs : info_.outputs;
        auto& pins = direction == 0 ? inputs_ : outputs_;
        // Pins that exist already, as after the effect has set its own pin count through the host
        // callback, are kept instead of being created twice.
        if (!pins.empty())
            continue;
        for (uint32_t i = 0; i < wanted; ++i) {
            PinRecord r{};
            effect_->ops->GetPinInfo(effect_, static_cast<int32_t>(i), static_cast<int32_t>(direction), &r);
            pins.push_back(NewPin(direction, i, &r));
        }
    }
    // The effect's pins and the arrays passed to Process must be in place before the graph formats
    // are applied and parameters are declared, since the effect can call back into the host from
    // either step.
    RebuildArrays();
    owner_->ApplyGraphFormats(effect_);
    effect_->ops->DeclareParameters(effect_);
    setup_ = false;
    if (window_)
        plat::PostMessage(window_, kMsgApplyParameterRequests, 0, 0);
    return 1;
}

// ---- pins ----

PinObject* ZetsItem::NewPin(uint32_t direction, uint32_t index, const PinRecord* given) {
    auto* pin = new PinObject{};
    if (given)
        pin->record = *given;
    // The given record may describe another pin. Keeping its buffer pointer would let two
    // unconnected pins free the same memory.
    pin->record.buffer = nullptr;
    owner_->NormalisePinFormat(&pin->record, nullptr);
    pin->index = index;
    pin->direction = direction;
    pin->owner = zetsId();
    return pin;
}

// The arrays hold pointers into the pin objects and are what Process receives, so they must be
// rebuilt after every change to a pin list. Growing inputs_ or outputs_ does not move the records,
// because each pin is allocated separately.
void ZetsItem::RebuildArrays() {
    inputArray_.clear();
    outputArray_.clear();
    for (PinObject* p : inputs_)
        inputArray_.push_back(&p->record);
    for (PinObject* p : outputs_)
        outputArray_.push_back(&p->record);
}

PinObject* ZetsItem::FindPin(uint32_t direction, uint32_t index) {
    if (direction > 1)
        return nullptr;
    auto& pins = direction == 0 ? inputs_ : outputs_;
    return index < pins.size() ? pins[index] : nullptr;
}

uint32_t ZetsItem::PinCount(uint32_t direction) {
    return static_cast<uint32_t>(direction == 0 ? inputs_.size() : outputs_.size());
}

PinObject* ZetsItem::FindPinByConnection(uint64_t cid) {
    for (auto* list : {&inputs_, &outputs_})
        for (PinObject* p : *list)
            if (p->connectionId == cid && owner_->IsOwnStamp(*p))
                return p;
    return nullptr;
}

// The effect hears of the connection first, and of the layout only if adopting the peer's buffer
// changed it.
void ZetsItem::TellConnected(PinObject* pin, bool changed) {
    if (!effect_ || !pin)
        return;
    auto d = static_cast<int32_t>(pin->direction), i = static_cast<int32_t>(pin->index);
    effect_->ops->PinConnectionChanged(effect_, d, i, 1);
    if (changed)
        effect_->ops->PinFormatInfo(effect_, d, i, pin->record.layout);
}

void ZetsItem::TellDisconnected(PinObject* pin) {
    if (effect_ && pin)
        effect_->ops->PinConnectionChanged(effect_, static_cast<int32_t>(pin->direction),
                                           static_cast<int32_t>(pin->index), 0);
}

// Passes tellNodes as false, so Disconnect is asked not to inform the nodes. Returns the sum of
// what the single disconnects report.
int ZetsItem::DisconnectAll(bool deferred, const ZeModuleId* cause) {
    int n = 0;
    for (auto* list : {&inputs_, &outputs_})
        for (PinObject* p : *list)
            if (p->peer)
                n += owner_->Disconnect(p, nullptr, false, this, deferred, cause);
    return n;
}

// Pins are added and removed at the end only, so the indexes of the remaining ones stay valid. A
// negative count is treated as 0, but the return value is the count as it was given.
int ZetsItem::SetPinCount(uint32_t direction, int32_t count, const PinRecord* given) {
    Lock();
    auto& pins = direction == 0 ? inputs_ : outputs_;
    size_t before = pins.size();
    size_t wanted = count < 0 ? 0 : static_cast<size_t>(count);
    while (pins.size() > wanted) {
        // The pin is disconnected while it is still in the list, so that Disconnect and the effect
        // it tells can look it up.
        PinObject* last = pins.back();
        if (last->peer)
            owner_->Disconnect(last, nullptr, true, this, true, Cause());
        pins.pop_back();
        // A peer that is still set after the disconnect means the buffer is shared, so it is not
        // freed.
        std::free(last->peer ? nullptr : last->record.buffer);
        delete last;
    }
    while (pins.size() < wanted) {
        PinRecord r{};
        const PinRecord* from = given;
        // The format comes from the first source available: the given record, the effect's answer,
        // the first pin of the same direction, and last plain audio. With neither a record nor an
        // effect, NewPin starts from an empty record.
        if (!from && effect_) {
            int32_t answer = effect_->ops->GetPinInfo(effect_, static_cast<int32_t>(pins.size()),
                                                      static_cast<int32_t>(direction), &r);
            // The effect's answer counts only if it returns the direction it was asked about, 0
            // for an input and 1 for an output.
            if (answer == static_cast<int32_t>(direction)) {
                from = &r;
            } else if (!pins.empty()) {
                r = pins.front()->record;
                from = &r;
            } else {
                // GetPinInfo may have written to the record although its answer did not count, so
                // the record is emptied first.
                r = PinRecord{};
                r.flags = PIN_FMT_AUDIO;
                from = &r;
            }
        }
        pins.push_back(NewPin(direction, static_cast<uint32_t>(pins.size()), from));
    }
    RebuildArrays();
    // Setting the count that already holds is not announced.
    if (pins.size() != before)
        owner_->SendNotification(this, NTF_PIN_COUNT_CHANGED, direction, reinterpret_cast<intptr_t>(&pins),
                                 Cause(), true);
    Unlock();
    return count;
}

// A negative position, or one past the end, appends. With three pins, position 1 gives the new pin
// index 1 and moves the old pins 1 and 2 to 2 and 3, while positions -1 and 7 both give index 3.
int ZetsItem::InsertPin(uint32_t direction, int32_t position, const PinRecord* given) {
    if (direction > 1)
        return 0;
    Lock();
    auto& pins = direction == 0 ? inputs_ : outputs_;
    PinRecord r{};
    if (!given) {
        r.flags = PIN_FMT_AUDIO;
        // Without a given record the new pin takes the format of the first pin in its direction,
        // or plain audio if there is none.
        if (!pins.empty())
            r = pins.front()->record;
        given = &r;
    }
    size_t at = position < 0 || static_cast<size_t>(position) >= pins.size() ? pins.size()
                                                                             : static_cast<size_t>(position);
    PinObject* pin = NewPin(direction, static_cast<uint32_t>(at), given);
    pins.insert(pins.begin() + static_cast<std::ptrdiff_t>(at), pin);
    // Each pin stores its own index, which must equal its place in the list, so those behind the
    // new pin are renumbered.
    for (size_t i = at + 1; i < pins.size(); ++i)
        pins[i]->index = static_cast<uint32_t>(i);
    RebuildArrays();
    owner_->SendNotification(this, NTF_PIN_ADDED, reinterpret_cast<intptr_t>(pin), 0, Cause(), true);
    Unlock();
    return 0;
}

int ZetsItem::RemovePin(uint32_t direction, int32_t index) {
    PinObject* pin = index < 0 ? nullptr : FindPin(direction, static_cast<uint32_t>(index));
    if (!pin)
        return 0;
    Lock();
    // Only a connection made by this manager is undone here, and this happens before the pin
    // leaves the list.
    if (pin->connectionId != 0 && owner_->IsOwnStamp(*pin))
        owner_->Disconnect(pin, nullptr, true, this, true, Cause());
    // Sent while the pin is still listed under its old index, and before it is deleted, because
    // the notification is given its address.
    owner_->SendNotification(this, NTF_PIN_REMOVED, reinterpret_cast<intptr_t>(pin), 0, Cause(), true);
    auto& pins = direction == 0 ? inputs_ : outputs_;
    pins.erase(pins.begin() + index);
    for (size_t i = static_cast<size_t>(index); i < pins.size(); ++i)
        pins[i]->index = static_cast<uint32_t>(i);
    if (!pin->peer)
        std::free(pin->record.buffer);
    delete pin;
    RebuildArrays();
    Unlock();
    return 0;
}

namespace {

// Leaves the buffer, the layout block and mustBeConnected alone, so the format of a connected pin
// can change without losing the shared memory.
void CopyFormat(PinRecord* to, const PinRecord& from) {
    to->flags = from.flags;
    to->count = from.count;
    to->capacity = from.capacity;
}

} // namespace

// Ends a connection whose two sides no longer agree on a format, without the graph manager's
// bookkeeping of a requested disconnect.
static void BreakConnection(Plexor* owner, ZetsItem* node, PinObject* pin, const ZeModuleId* cause) {
    PinObject* peer = pin->peer;
    // Has to come first: the notification is given both pins, and the lines below erase the peer,
    // connector and connection id that describe the connection.
    owner->SendNotification(node, NTF_CONNECTION_REMOVED, reinterpret_cast<intptr_t>(pin),
                            reinterpret_cast<intptr_t>(peer), cause, true);
    // The two records point at one buffer, so it is freed once and cleared on both sides.
    std::free(pin->record.buffer);
    pin->record.buffer = peer->record.buffer = nullptr;
    pin->peer = peer->peer = nullptr;
    pin->connector = peer->connector = ZeModuleId{};
    pin->connectionId = peer->connectionId = 0;
}

// Gives a connected pair a buffer for its new format. The owning side, a node output or a streamer
// input, allocates, and the other side then adopts the pointer, so the order cannot be reversed.
// The caller holds the locks of both ends.
void ZetsItem::Reshare(PinObject* pin) {
    PinObject* peer = pin->peer;
    PinObject* ownerPin = IsBufferOwner(*pin) ? pin : peer;
    PinObject* other = ownerPin == pin ? peer : pin;
    owner_->AllocatePinBuffer(ownerPin);
    bool changed = owner_->AdoptPinBuffer(other, ownerPin->record.buffer, &ownerPin->record.layout) != 0;
    // A streamer channel has owner id 0 and no node, so there is no effect to tell on that side.
    ZetsItem* peerNode = peer->owner.zets ? owner_->FindNode(LowPart(peer->owner.zets)) : nullptr;
    ZetsItem* ownerNode = ownerPin == pin ? this : peerNode;
    ZetsItem* otherNode = ownerPin == pin ? peerNode : this;
    if (ownerNode)
        ownerNode->TellConnected(ownerPin, false);
    if (otherNode)
        otherNode->TellConnected(other, changed);
}

// Depends on what the pin is connected to: a free pin simply takes the format, a peer node is
// asked to follow it, and a streamer channel ends the connection on a mismatch. Every path returns
// the index, so the caller cannot tell from it whether the format was taken.
int ZetsItem::SetPinFormat(uint32_t direction, int32_t index, const PinRecord* given) {
    if (!given || direction > 1 || index < 0)
        return index;
    PinRecord r = *given;
    // The format is checked and completed on a copy, so one that is refused leaves the pin
    // unchanged.
    if (!owner_->NormalisePinFormat(&r, nullptr))
        return index;
    PinObject* pin = FindPin(direction, static_cast<uint32_t>(index));
    if (!pin)
        return index;
    if (!pin->peer) {
        Lock();
        // Keeps the old format for the notification, which reports the change from it.
        PinRecord previous = pin->record;
        CopyFormat(&pin->record, r);
        owner_->SendNotification(this, NTF_PIN_FORMAT_CHANGED, reinterpret_cast<intptr_t>(pin),
                                 reinterpret_cast<intptr_t>(&previous), Cause(), true);
        Unlock();
        return index;
    }
    PinObject* peer = pin->peer;
    if (peer->owner.zets != 0) {
        ZetsItem* peerNode = owner_->FindNode(LowPart(peer->owner.zets));
        // The node's own lock comes first and its pin's peer second, as the graph manager's lock
        // order allows.
        Lock();
        if (peerNode)
            peerNode->Lock();
        CopyFormat(&pin->record, r);
        bool reshare = false;
        if (!FormatsMatch(pin->record, peer->record)) {
            if (peerNode && peerNode->effect()) {
                // The peer's effect gets its own copy without a buffer pointer, so it can alter
                // neither the format being set nor the shared memory through it.
                PinRecord copy = r;
                copy.buffer = nullptr;
                peerNode->effect()->ops->PinFormatChanged(peerNode->effect(),
                                                          static_cast<int32_t>(peer->direction),
                                                          static_cast<int32_t>(peer->index), &copy);
            }
            // The peer's effect may have answered by calling back into the host, setting its own
            // pin's format or ending the connection, so the peer and both formats are examined
            // again. If they now agree, only the buffer has to be replaced.
            if (pin->peer) {
                if (!FormatsMatch(pin->record, peer->record))
                    BreakConnection(owner_, this, pin, Cause());
                else
                    reshare = true;
            }
        }
        if (reshare)
            Reshare(pin);
        if (peerNode)
            peerNode->Unlock();
        Unlock();
        return index;
    }
    ZarazRecord* g = owner_->FindGraph(peer->streamerMask);
    // The streamer's lock precedes a node's lock in the lock order and protects the channel's
    // record, which is compared and perhaps cleared below.
    if (g && g->cb.Lock && g->cb.Unlock) {
        g->cb.Lock(0);
        Lock();
        CopyFormat(&pin->record, r);
        // A channel is not asked to follow a new format; if flags or capacity differ, the
        // connection ends.
        if (!FormatsMatch(pin->record, peer->record))
            BreakConnection(owner_, this, pin, Cause());
        Unlock();
        g->cb.Unlock(0);
    }
    return index;
}

// ---- frames ----

void ZetsItem::ClearReady(uint64_t streamerId) {
    // Only this streamer's bits are cleared, so a node that serves several graphs keeps its state
    // for the others: a mask of 5 cleared for streamer 4 leaves 1.
    doneMask_ &= ~streamerId;
    for (auto* list : {&inputs_, &outputs_})
        for (PinObject* p : *list)
            p->readyMask &= ~streamerId;
}

int ZetsItem::Start(ZarazRecord* g) {
    if (!effect_)
        return 0;
    if ((g->mask & ~mask()) == 0)
        ClearReady(g->mask);
    effect_->ops->Start(effect_);
    return 1;
}

int ZetsItem::Stop(ZarazRecord* g) {
    if (!effect_)
        return 0;
    ClearReady(g->mask);
    effect_->ops->Stop(effect_);
    return 1;
}

// Clears what is left of the previous frame before the effect hears that a new one begins;
// otherwise ProcessIfReady could take old data for ready or skip the node as done.
void ZetsItem::PreFrame(ZarazRecord* g) {
    if (!effect_)
        return;
    Lock();
    ClearReady(g->mask);
    // The 64-bit mask travels as two 32-bit halves, low half first, because an intptr_t may be too
    // narrow for it.
    effect_->ops->OnEvent(effect_, 1, 1, static_cast<intptr_t>(LowPart(g->mask)),
                          static_cast<intptr_t>(HighPart(g->mask)));
    Unlock();
}

void ZetsItem::PostFrame(ZarazRecord* g) {
    if (!effect_)
        return;
    Lock();
    ClearReady(g->mask);
    effect_->ops->OnEvent(effect_, 1, 2, static_cast<intptr_t>(LowPart(g->mask)),
                          static_cast<intptr_t>(HighPart(g->mask)));
    Unlock();
}

// Runs the effect at most once per frame and graph, as soon as its connected inputs are ready.
// Repeated sweeps over the nodes therefore run them in the order of the data: if A feeds B, B is
// refused until A has marked B's input, whichever stands first in the list. Returns 1 only if the
// effect processed the frame.
int ZetsItem::ProcessIfReady(ZarazRecord* g) {
    if (!effect_)
        return 0;
    uint64_t sid = g->mask;
    // All bits of the graph must be in the node's mask; a partial match does not count.
    if ((sid & ~mask()) != 0)
        return 0;
    if ((doneMask_ & sid) == sid)
        return 0;
    // A node locked by another thread is left for a later sweep, so that the frame does not wait
    // for it.
    if (!TryLock())
        return 0;
    bool ready = true;
    for (PinObject* p : inputs_) {
        if (p->record.mustBeConnected && !p->peer)
            ready = false;
        // An input without a peer has no data to wait for and holds the node back only if it must
        // be connected.
        if (p->peer && (p->readyMask & sid) != sid)
            ready = false;
    }
    for (PinObject* p : outputs_)
        if (p->record.mustBeConnected && !p->peer)
            ready = false;
    if (!ready) {
        Unlock();
        return 0;
    }
    FrameDescriptor frame{LowPart(sid), 0, g->frameTime};
    int32_t result = effect_->ops->Process(effect_, inputArray_.data(), outputArray_.data(), &frame);
    if (result == 1) {
        if (!info_.keepOutputsUnready)
            for (PinObject* p : outputs_) {
                // Marking the peer's input is what lets the next node run in this frame.
                p->readyMask |= sid;
                if (p->peer)
                    p->peer->readyMask |= sid;
            }
        // Recorded also for effects that mark their outputs themselves, so that no effect runs
        // twice in one frame.
        doneMask_ |= sid;
    }
    Unlock();
    return result == 1 ? 1 : 0;
}

// Gives the audio pins their new length, then tells the effect. Pins that already have it are
// skipped, so a connection handled from its other end is not allocated again.
int ZetsItem::OnFrameSizeChanged(const ZeModuleId&, uint64_t mask, uint32_t frames) {
    if (!effect_)
        return 0;
    auto n = static_cast<int32_t>(frames);
    ZarazRecord* g = owner_->FindGraph(mask);
    bool streamerLock = g && g->cb.Lock && g->cb.Unlock;
    // Taken before the node's lock, as the lock order demands, because channel records and buffers
    // may change below.
    if (streamerLock)
        g->cb.Lock(0);
    Lock();
    for (PinObject* p : outputs_) {
        if (p->record.count == n || !(p->record.flags & PIN_FMT_AUDIO))
            continue;
        p->record.count = p->record.capacity = n;
        // Both ends get the new length before the buffer is replaced. The output owns the buffer,
        // so it allocates and its peer adopts the pointer.
        if (p->peer && (p->peer->record.flags & PIN_FMT_AUDIO)) {
            p->peer->record.count = p->peer->record.capacity = n;
            owner_->AllocatePinBuffer(p);
            owner_->AdoptPinBuffer(p->peer, p->record.buffer, nullptr);
        }
    }
    for (PinObject* p : inputs_) {
        if (p->record.count == n || !(p->record.flags & PIN_FMT_AUDIO))
            continue;
        p->record.count = p->record.capacity = n;
        PinObject* channel = p->peer;
        // Only a channel's buffer is replaced here. An input fed by another node gets its new
        // buffer when that node handles its outputs.
        if (channel && channel->owner.zets == 0) {
            channel->record.count = channel->record.capacity = n;
            owner_->AllocatePinBuffer(channel);
            owner_->AdoptPinBuffer(p, channel->record.buffer, nullptr);
        }
    }
    Unlock();
    if (streamerLock)
        g->cb.Unlock(0);
    // Called after both locks are released, so the effect can call back into the host without this
    // thread holding them.
    effect_->ops->SetFrameSize(effect_, n, static_cast<int32_t>(LowPart(mask)));
    return 1;
}

int ZetsItem::OnSampleRateChanged(const ZeModuleId&, uint64_t mask, double rate) {
    if (!effect_)
        return 0;
    effect_->ops->SetSampleRate(effect_, static_cast<int32_t>(rate), static_cast<int32_t>(LowPart(mask)));
    return 1;
}

// ---- host callback ----

int32_t ZetsItem::HostOpcode(int32_t opcode, int32_t index, intptr_t value) {
    // The meaning of value depends on the opcode: a pin record, a parameter declaration or the low
    // word of a graph mask. This pointer is used only by the opcodes that take a pin record.
    auto* record = reinterpret_cast<const PinRecord*>(value);
    switch (opcode) {
    case HOST_SET_NUM_INPUTS:
    case HOST_SET_NUM_OUTPUTS:
        // For these two opcodes the index argument carries the wanted number of pins.
        return SetPinCount(opcode == HOST_SET_NUM_INPUTS ? 0 : 1, index, record);
    case HOST_SET_INPUT_FORMAT:
    case HOST_SET_OUTPUT_FORMAT:
        return SetPinFormat(opcode == HOST_SET_INPUT_FORMAT ? 0 : 1, index, record);
    case HOST_GET_INPUT_PIN:
    case HOST_GET_OUTPUT_PIN: {
        auto* out = reinterpret_cast<PinRecord*>(value);
        if (!out)
            return index;
        *out = PinRecord{};
        // The caller's record has been emptied already, so an index without a pin gives back an
        // empty record. A pin that is found is copied under the lock and without its buffer
        // pointer.
        Lock();
        if (PinObject* p =
                index < 0 ? nullptr
                          : FindPin(opcode == HOST_GET_INPUT_PIN ? 0 : 1, static_cast<uint32_t>(index))) {
            *out = p->record;
            out->buffer = nullptr;
        }
        Unlock();
        return index;
    }
    case HOST_GET_LATENCY:
        // The index selects the direction, and the mask comes in value.
        return static_cast<int32_t>(owner_->GetGraphLatency(SignExtend(value), static_cast<uint32_t>(index)));
    case HOST_GET_STREAM_INFO:
        if (index == 0)
            return static_cast<int32_t>(owner_->GetGraphFrameSize(SignExtend(value)));
        if (index == 1)
            return static_cast<int32_t>(owner_->GetGraphSampleRate(SignExtend(value), 0));
        return 0;
    case HOST_GET_NODE_ID:
        return static_cast<int32_t>(id_);
    case HOST_GET_SAMPLE_KIND:
        // Here the mask comes in index, unlike in the other graph queries.
        return static_cast<int32_t>(owner_->GetGraphSampleFormat(SignExtend(index)));
    case HOST_INSERT_INPUT_PIN:
    case HOST_INSERT_OUTPUT_PIN:
        return InsertPin(opcode == HOST_INSERT_INPUT_PIN ? 0 : 1, index, record);
    case HOST_REMOVE_OUTPUT_PIN:
    case HOST_REMOVE_INPUT_PIN:
        return RemovePin(opcode == HOST_REMOVE_INPUT_PIN ? 0 : 1, index);
    case HOST_IS_RUNNING:
        return static_cast<int32_t>(owner_->IsGraphRunning(SignExtend(value)));
    case HOST_DECLARE_PARAMETER:
    case HOST_REMOVE_PARAMETER:
    case HOST_UPDATE_PARAMETER:
        return QueueRequest(opcode, index, reinterpret_cast<const ParameterDeclaration*>(value));
    case HOST_PARAMETER_CHANGED:
        ParameterChanged(index);
        return 0;
    case HOST_GET_NUM_INPUTS:
        // During setup the pins may not exist yet, so the effect is told the number announced in
        // its info.
        return static_cast<int32_t>(setup_ && inputs_.empty() ? info_.inputs : inputs_.size());
    case HOST_GET_NUM_OUTPUTS:
        return static_cast<int32_t>(setup_ && outputs_.empty() ? info_.outputs : outputs_.size());
    case HOST_LOCK:
        // The effect itself must pair this with HOST_UNLOCK on the same thread. Until then frames
        // running on other threads pass over the node.
        Lock();
        return 1;
    case HOST_UNLOCK:
        Unlock();
        return 1;
    default:
        return 0;
    }
}

// ---- parameters ----

ParameterRecord* ZetsItem::FindParameter(int32_t id) {
    // Callers hold paramLock_. The pointer refers into params_ and is good only until an entry is
    // added or removed.
    for (ParameterRecord& p : params_)
        if (p.decl.id == id)
            return &p;
    return nullptr;
}

// Makes the request independent of the effect's memory, which may be gone when the request is
// applied. Returns false for a block of unknown kind or size, with the rest of the declaration
// already copied.
bool ZetsItem::CopyParameter(const ParameterDeclaration* decl, ParameterRecord* out) {
    out->decl = *decl;
    out->decl.block = nullptr;
    const QXBlockHeader* block = decl->block;
    if (!block)
        return true;
    if (block->kind < 1 || block->kind > 6 || !ValidBlockSize(block->size))
        return false;
    auto* bytes = reinterpret_cast<const uint8_t*>(block);
    out->block.assign(bytes, bytes + block->size);
    // The options lie outside the block and are copied separately. The pointer inside the copied
    // block still refers to the effect's own array, so later code must use out->options.
    if (block->kind == PARAM_BLOCK_CHOICE && block->size == static_cast<int32_t>(sizeof(QXChoiceBlock))) {
        auto* choice = reinterpret_cast<const QXChoiceBlock*>(block);
        if (choice->options && choice->count)
            out->options.assign(choice->options, choice->options + choice->count);
    }
    return true;
}

// Decides at once whether a request fits, but leaves the parameter list alone. Returns 1 if it was
// queued and 0 if it was refused.
int ZetsItem::QueueRequest(int32_t kind, int32_t index, const ParameterDeclaration* decl) {
    ParameterRequest request;
    request.kind = kind;
    request.word = static_cast<uint32_t>(index);
    int32_t id;
    if (kind == HOST_REMOVE_PARAMETER) {
        id = index;
        request.param.decl.id = id;
    } else {
        if (!decl)
            return 0;
        if (!CopyParameter(decl, &request.param)) {
            // An update with a block the host cannot take clears the block instead.
            if (kind != HOST_UPDATE_PARAMETER)
                return 0;
            request.param.block.clear();
            request.param.options.clear();
        }
        id = decl->id;
    }
    std::lock_guard<std::recursive_mutex> requests(requestLock_);
    bool declared;
    {
        std::lock_guard<std::recursive_mutex> params(paramLock_);
        declared = FindParameter(id) != nullptr;
    }
    // Finds the last pending declaration or removal of this id. Updates are left out, since they
    // do not change whether the parameter will exist.
    int32_t latest = 0;
    for (const ParameterRequest& q : requests_)
        if (q.param.decl.id == id && q.kind != HOST_UPDATE_PARAMETER)
            latest = q.kind;
    // Judges by the state that will hold once the queue is applied. For an unknown id 7 a
    // declaration is accepted and a second one refused; a removal is then accepted, since a
    // declaration is pending, and after it a new declaration is accepted again.
    bool accept = kind == HOST_DECLARE_PARAMETER
                      ? (!declared && latest == 0) || latest == HOST_REMOVE_PARAMETER
                      : (declared && latest == 0) || latest == HOST_DECLARE_PARAMETER;
    if (!accept)
        return 0;
    requests_.push_back(std::move(request));
    // No message is posted during setup, because Attach posts one at its end.
    if (!setup_ && window_)
        plat::PostMessage(window_, kMsgApplyParameterRequests, requests_.size(), 0);
    return 1;
}

// Works through the queue in the order of arrival. Accessors of declared parameters call it first,
// so they see changes whose window message has not been handled yet.
void ZetsItem::ApplyRequests() {
    std::lock_guard<std::recursive_mutex> requests(requestLock_);
    while (!requests_.empty()) {
        ParameterRequest q = std::move(requests_.front());
        requests_.pop_front();
        std::lock_guard<std::recursive_mutex> params(paramLock_);
        ParameterRecord* p = FindParameter(q.param.decl.id);
        if (q.kind == HOST_DECLARE_PARAMETER) {
            // A declaration of an existing parameter, or a removal of an absent one, is dropped
            // without a notification.
            if (p)
                continue;
            q.param.flagWord = q.word;
            params_.push_back(std::move(q.param));
            owner_->SendNotification(this, NTF_PARAMETER_DECLARED,
                                     reinterpret_cast<intptr_t>(&params_.back()), 0, Cause(), true);
        } else if (q.kind == HOST_REMOVE_PARAMETER) {
            if (!p)
                continue;
            // Sent before the erase, while the record it points at still exists.
            owner_->SendNotification(this, NTF_PARAMETER_REMOVED, reinterpret_cast<intptr_t>(p), 0, Cause(),
                                     true);
            params_.erase(params_.begin() + (p - params_.data()));
        } else if (p) {
            uint32_t flags = q.word & 0x1F;
            const ParameterDeclaration& d = q.param.decl;
            if (flags & PARAM_UPDATE_NAME) {
                // Zeroing the field first keeps the tail of a longer old name from showing behind
                // a shorter new one.
                std::memset(p->decl.name, 0, sizeof p->decl.name);
                std::memcpy(p->decl.name, d.name, strnlen(d.name, 279));
            }
            if (flags & PARAM_UPDATE_ENABLED)
                p->decl.enabled = d.enabled;
            if (flags & PARAM_UPDATE_FLAG2)
                p->decl.flag2 = d.flag2;
            // The type is changed before the block is looked at, so a request that alters both has
            // its range clamped to the new type.
            if (flags & PARAM_UPDATE_TYPE) {
                p->decl.type = d.type;
                p->decl.size = d.size;
            }
            // The old block goes first, so an update that brings no block, or one that does not
            // fit, leaves the parameter without one.
            if (flags & PARAM_UPDATE_BLOCK) {
                p->block.clear();
                p->options.clear();
                if (q.param.block.size() >= sizeof(QXBlockHeader)) {
                    auto* h = reinterpret_cast<QXBlockHeader*>(q.param.block.data());
                    if (h->kind == PARAM_BLOCK_RANGE && h->size == 32) {
                        auto* b = reinterpret_cast<QXRangeBlock*>(h);
                        ClampRange(p->decl.type, &b->maximum, &b->minimum);
                    } else if (h->kind == PARAM_BLOCK_LIMITS && h->size == 40) {
                        auto* b = reinterpret_cast<QXLimitsBlock*>(h);
                        ClampRange(p->decl.type, &b->maximum, &b->minimum);
                    }
                    // Kind and size must fit each other here, which is stricter than
                    // CopyParameter, where any listed size is accepted for any kind.
                    bool keep = (h->kind == PARAM_BLOCK_RANGE && h->size == 32) ||
                                (h->kind == PARAM_BLOCK_LIMITS && h->size == 40) ||
                                (h->kind == PARAM_BLOCK_CHOICE &&
                                 h->size == static_cast<int32_t>(sizeof(QXChoiceBlock))) ||
                                (h->kind == PARAM_BLOCK_BUTTON && h->size == 296) ||
                                (h->kind == PARAM_BLOCK_SWITCH && h->size == 572);
                    if (keep) {
                        p->block = std::move(q.param.block);
                        p->options = std::move(q.param.options);
                    }
                }
            }
            // The flags go along, so that the notification can tell which parts changed.
            if (flags)
                owner_->SendNotification(this, NTF_PARAMETER_UPDATED, reinterpret_cast<intptr_t>(p), flags,
                                         Cause(), true);
        }
    }
}

// Returns the declared size, or -1 if the id is unknown, its size is negative or the caller's size
// is too small. Only text may be shorter: 4 bytes for a declared 8 are refused, while 10 bytes for
// a text of 256 give 256.
int32_t ZetsItem::DeclaredRoom(int32_t id, uint32_t size) {
    ApplyRequests();
    std::lock_guard<std::recursive_mutex> params(paramLock_);
    ParameterRecord* p = FindParameter(id);
    if (!p || p->decl.size < 0)
        return -1;
    if (size < static_cast<uint32_t>(p->decl.size) && p->decl.type != PARAM_TYPE_TEXT)
        return -1;
    return p->decl.size;
}

int ZetsItem::GetParameterValue(int32_t id, void* buffer, uint32_t size, uint32_t direct, uint32_t lock) {
    if (!effect_ || !buffer)
        return 0;
    // Direct access passes the id to the effect without looking it up among the declared
    // parameters.
    if (direct) {
        scratch_.assign(std::max<size_t>(kDirectRoom, size), 0);
        if (lock)
            Lock();
        effect_->ops->GetParameter(effect_, id, scratch_.data());
        if (lock)
            Unlock();
        std::memcpy(buffer, scratch_.data(), size);
        return 0;
    }
    int32_t declared = DeclaredRoom(id, size);
    if (declared < 0)
        return 0;
    std::vector<uint8_t> temp;
    void* into = buffer;
    // Only text gets here with too little room. For a text of 256 bytes and a buffer of 10, the
    // effect writes into 256 bytes of its own and the first 10 are copied out.
    if (size < static_cast<uint32_t>(declared)) {
        temp.assign(static_cast<size_t>(declared), 0);
        into = temp.data();
    }
    // The caller chooses whether the effect is called under the node's lock, which keeps frames on
    // other threads from running it meanwhile.
    if (lock)
        Lock();
    effect_->ops->GetParameter(effect_, id, into);
    if (lock)
        Unlock();
    if (!temp.empty())
        std::memcpy(buffer, temp.data(), size);
    return 1;
}

int ZetsItem::SetParameterValue(int32_t id, const void* data, uint32_t size, uint32_t direct, uint32_t lock) {
    if (!effect_ || !data)
        return 0;
    if (direct) {
        std::vector<uint8_t> room(std::max<size_t>(kDirectRoom, size), 0);
        std::memcpy(room.data(), data, size);
        if (lock)
            Lock();
        effect_->ops->SetParameter(effect_, id, room.data(), 0);
        if (lock)
            Unlock();
        return 0;
    }
    int32_t declared = DeclaredRoom(id, size);
    if (declared < 0)
        return 0;
    std::vector<uint8_t> padded;
    const void* from = data;
    // A short text is extended with zeros, so the effect can read the full declared size without
    // running past the caller's data.
    if (size < static_cast<uint32_t>(declared)) {
        padded.assign(static_cast<size_t>(declared), 0);
        std::memcpy(padded.data(), data, size);
        from = padded.data();
    }
    if (lock)
        Lock();
    effect_->ops->SetParameter(effect_, id, from, 0);
    if (lock)
        Unlock();
    return 1;
}

// Reads the new value from the effect and sends it to each module that listens to this parameter.
// Undeclared ids are ignored.
void ZetsItem::ParameterChanged(int32_t id) {
    if (!effect_)
        return;
    ApplyRequests();
    std::vector<ZeModuleId> listeners;
    int32_t declared;
    {
        // The listeners and the size are copied so that this lock can be released before the
        // node's lock is taken. The lock order puts the node's lock first, and holding both the
        // other way round could deadlock.
        std::lock_guard<std::recursive_mutex> params(paramLock_);
        ParameterRecord* p = FindParameter(id);
        if (!p)
            return;
        listeners = p->listeners;
        declared = std::max(p->decl.size, 0);
    }
    std::vector<uint8_t> value(static_cast<size_t>(declared), 0);
    Lock();
    effect_->ops->GetParameter(effect_, id, value.data());
    Unlock();
    // Sent with neither the node's lock nor the parameter lock held here, so a slow listener does
    // not hold up frames.
    for (const ZeModuleId& l : listeners)
        ZEMa_SendZetsNotification(owner_, l, zetsId(), static_cast<uint32_t>(id), value.data(),
                                  static_cast<uint32_t>(value.size()));
}

int ZetsItem::GetParameterInfo(int32_t id, uint8_t* out) {
    ApplyRequests();
    std::lock_guard<std::recursive_mutex> params(paramLock_);
    ParameterRecord* p = FindParameter(id);
    if (!p)
        return 0;
    ParameterInfoToWire(p->decl, p->flagWord, out);
    return 1;
}

// The count is required and the list is optional. The list is allocated with calloc and passes to
// the caller; it is null when there are no parameters or the allocation fails, and the count is
// then 0.
int ZetsItem::GetParameterList(uint32_t** list, int32_t* count) {
    ApplyRequests();
    if (!count)
        return 0;
    std::lock_guard<std::recursive_mutex> params(paramLock_);
    *count = static_cast<int32_t>(params_.size());
    if (list) {
        *list = nullptr;
        if (!params_.empty()) {
            *list = static_cast<uint32_t*>(std::calloc(params_.size(), sizeof(uint32_t)));
            if (!*list)
                *count = 0;
            for (size_t i = 0; *list && i < params_.size(); ++i)
                (*list)[i] = static_cast<uint32_t>(params_[i].decl.id);
        }
    }
    return 1;
}

// Adds or removes the requesting module as a listener; a non-zero word at 88 adds it. It returns 1
// in every case, and the answer is filled only if the list changed, so asking twice leaves the
// second answer untouched.
int ZetsItem::Listen(const uint8_t* request, uint8_t* answer) {
    ApplyRequests();
    std::lock_guard<std::recursive_mutex> params(paramLock_);
    ParameterRecord* p = FindParameter(static_cast<int32_t>(GetU32(request, 56)));
    if (!p)
        return 1;
    ZeModuleId who = GetModuleId(request, routing::kSource);
    auto it = std::find_if(p->listeners.begin(), p->listeners.end(),
                           [&](const ZeModuleId& m) { return SameModule(m, who); });
    bool listen = GetU32(request, 88) != 0;
    bool changed = false;
    if (listen && it == p->listeners.end()) {
        p->listeners.push_back(who);
        changed = true;
    } else if (!listen && it != p->listeners.end()) {
        p->listeners.erase(it);
        changed = true;
    }
    // The 40 bytes run from 56 to 95 and so include the word at 88 that says which way the change
    // went.
    if (changed)
        std::memcpy(answer + 56, request + 56, 40);
    return 1;
}

int ZetsItem::ShowWindow(const uint8_t* request, uint8_t* answer) {
    // The window handle is reported even when the call fails; the result word at 56 is set only
    // once the window has been shown or hidden.
    SetU32(answer, 92, effectWindow_);
    if (!effectWindow_ || !plat::IsWindow(effectWindow_))
        return 0;
    uint32_t show = GetU32(request, 80);
    plat::ShowWindow(effectWindow_, show ? plat::sw::Show : plat::sw::Hide);
    SetU32(answer, 56, 1);
    SetU32(answer, 88, show);
    SetZetsId(answer, 64, zetsId());
    // The answer itself is passed as the notification's content, so its fields must be filled
    // before this call. The requesting module is named as the cause.
    owner_->SendNotification(this, NTF_ZETS_DIALOG, reinterpret_cast<intptr_t>(answer), 0,
                             reinterpret_cast<const ZeModuleId*>(request + routing::kSource), true);
    return 1;
}
