// Pin formats, buffers and the connections between node pins and streamer channels.

#include <cstdlib>
#include <cstring>

#include "plexor/plexor.h"
#include "plexor/zetsitem.h"

namespace {

uint32_t EndDirection(const uint8_t* e) {
    return GetU32(e, endpoint::kDirection);
}
uint32_t EndIndex(const uint8_t* e) {
    return GetU32(e, endpoint::kIndex);
}
// Callers read a result of 0 as an end that names no node, and skip the node lookup.
uint32_t EndZets(const uint8_t* e) {
    return LowPart(GetU64(e, endpoint::kZets));
}
uint64_t EndMask(const uint8_t* e) {
    return GetU64(e, endpoint::kStreamerMask);
}

// A null pin counts as not free, so a failed pin lookup and a pin already in use are refused by
// the same test.
bool IsFree(const PinObject* p) {
    return p && !p->peer && p->connectionId == 0;
}

// Both sides get the same manager and id, because Disconnect checks the stamp on both and either
// side can be found by the id.
void Link(PinObject* a, PinObject* b, const ZeModuleId& manager, uint64_t cid) {
    a->peer = b;
    b->peer = a;
    a->connector = b->connector = manager;
    a->connectionId = b->connectionId = cid;
}

// Lets a node's effect adapt its pin to the other side's format.
void Negotiate(ZetsItem* node, uint32_t direction, uint32_t index, const PinRecord& other) {
    // The effect sees the other side's format without its live buffer. Its return value is
    // ignored; the callers run FormatsMatch again to learn whether the pin was adapted.
    if (!node || !node->effect())
        return;
    PinRecord copy = other;
    copy.buffer = nullptr;
    node->effect()->ops->PinFormatChanged(node->effect(), static_cast<int32_t>(direction),
                                          static_cast<int32_t>(index), &copy);
}

} // namespace

// The first matching flag decides, in the order audio, counted, single, block, so a pin with both
// AUDIO and COUNTED takes its size from the graph and loses its own count. Returns 0 when no rule
// fits or a counted pin has no positive size.
int Plexor::NormalisePinFormat(PinRecord* r, ZarazRecord* graph) {
    if (!r)
        return 0;
    if (r->flags & PIN_FMT_AUDIO) {
        double n = 16.0;
        // The graph with mask 1 is asked through its own callback, and 16 stands if it has none.
        // Any other graph, or null, uses GetGraphFrameSize.
        if (graph && graph->mask == 1) {
            if (graph->cb.GetFrameSize)
                n = graph->cb.GetFrameSize(0);
        } else {
            n = GetGraphFrameSize(1);
        }
        r->count = r->capacity = static_cast<int32_t>(n);
        return 1;
    }
    if (r->flags & PIN_FMT_COUNTED) {
        if (r->capacity <= 0 && r->count <= 0)
            return 0;
        // A positive capacity wins over count: capacity 0 with count 8 gives 8 and 8, while
        // capacity 4 with count 8 gives 4 and 4.
        if (r->capacity <= 0)
            r->capacity = r->count;
        else
            r->count = r->capacity;
        return 1;
    }
    if (r->flags & PIN_FMT_SINGLE) {
        r->count = r->capacity = 1;
        return 1;
    }
    if (r->flags & PIN_FMT_BLOCK) {
        // The sizes are unsigned, so the casts are what reveal a negative value. One negative
        // member clears its whole pair, and count and capacity stay as they were.
        PinLayoutBlock& b = r->layout;
        if (static_cast<int32_t>(b.secondSize) < 0 || static_cast<int32_t>(b.bytesPerColumnElement) < 0)
            b.secondSize = b.bytesPerColumnElement = 0;
        if (static_cast<int32_t>(b.columns) < 0 || static_cast<int32_t>(b.rows) < 0)
            b.columns = b.rows = 0;
        return 1;
    }
    return 0;
}

// The buffer holds one frame and starts zeroed: elements of 4 bytes with capacity 256 give 1024
// bytes. With a size of zero or less the pin is left with a null buffer.
void Plexor::AllocatePinBuffer(PinObject* pin) {
    std::free(pin->record.buffer);
    pin->record.buffer = nullptr;
    // Set before the layout is handed to the other pin, since AdoptPinBuffer compares and copies
    // this byte too.
    if (pin->record.flags & PIN_FMT_BLOCK)
        pin->record.layout.blockFlag = 1;
    int64_t bytes = PinElementSize(pin->record) * pin->record.capacity;
    if (bytes > 0)
        pin->record.buffer = std::calloc(1, static_cast<size_t>(bytes));
}

// The pin borrows the pointer, so after a connect both ends share one allocation. Returns 1 only
// when the layout differed and was replaced, which the connect methods pass on to TellConnected.
int Plexor::AdoptPinBuffer(PinObject* pin, void* buffer, const PinLayoutBlock* layout) {
    pin->record.buffer = buffer;
    if (layout && std::memcmp(layout, &pin->record.layout, sizeof *layout) != 0) {
        pin->record.layout = *layout;
        return 1;
    }
    return 0;
}

ZarazRecord* Plexor::FindGraph(uint64_t mask) {
    std::lock_guard<std::mutex> guard(graphsLock_);
    for (auto& g : graphs_)
        if (g->mask == mask)
            return g.get();
    return nullptr;
}

PinList* Plexor::ChannelList(ZarazRecord* g, uint32_t direction) {
    if (!g || !g->cb.GetPinList)
        return nullptr;
    return static_cast<PinList*>(g->cb.GetPinList(direction, 0));
}

// The graph's lock is held just for the lookup. A non-null result also proves that the graph has
// Lock and Unlock callbacks, which ConnectChannel relies on.
PinObject* Plexor::GetStreamerChannel(ZarazRecord* g, uint32_t direction, uint32_t channel) {
    if (!g || !g->cb.Lock || !g->cb.Unlock || !g->cb.GetPinList)
        return nullptr;
    g->cb.Lock(0);
    PinObject* pin = nullptr;
    if (PinList* list = ChannelList(g, direction)) {
        if (PinList::NodeType* node = list->GetAt(static_cast<int32_t>(channel)))
            pin = node->item;
    }
    g->cb.Unlock(0);
    return pin;
}

// A pin with a zets owner is guarded by its node, any other pin by the lock of its graph. Null
// comes back both when the graph was locked and when no node was found, so the result does not
// tell whether a lock is held.
ZetsItem* Plexor::LockPinOwner(PinObject* pin, ZetsItem* node) {
    if (!pin)
        return nullptr;
    if (pin->owner.zets != 0) {
        if (!node)
            node = FindNode(LowPart(pin->owner.zets));
        if (node)
            node->Lock();
        return node;
    }
    if (ZarazRecord* g = FindGraph(pin->streamerMask); g && g->cb.Lock)
        g->cb.Lock(0);
    return nullptr;
}

// Needs the node that LockPinOwner returned, and the pin's owner and streamerMask unchanged since
// then, because they select again which lock to release.
void Plexor::UnlockPinOwner(PinObject* pin, ZetsItem* node) {
    if (!pin)
        return;
    if (pin->owner.zets != 0) {
        if (node)
            node->Unlock();
        return;
    }
    if (ZarazRecord* g = FindGraph(pin->streamerMask); g && g->cb.Unlock)
        g->cb.Unlock(0);
}

bool Plexor::IsOwnStamp(const PinObject& pin) const {
    return SameModule(pin.connector, id) && !IsZero(pin.connector);
}

// Two different nodes must meet with opposite directions, output to input. A node and a streamer
// channel must carry the same direction: a node input (0) pairs with a channel from the direction
// 0 list. Other combinations, a node with itself included, give 0.
uint64_t Plexor::Connect(const uint8_t* a, const uint8_t* b, const ZeModuleId* sender) {
    ZetsItem* na = EndZets(a) ? FindNode(EndZets(a)) : nullptr;
    ZetsItem* nb = EndZets(b) ? FindNode(EndZets(b)) : nullptr;
    if (na && nb && na != nb && EndDirection(a) != EndDirection(b))
        return ConnectNodes(na, nb, a, b, sender) ? nextConnectionId_ : 0;
    if ((na != nullptr) == (nb != nullptr) || EndDirection(a) != EndDirection(b))
        return 0;
    // Either end may carry the mask of the graph; the first end is tried first.
    ZarazRecord* g = FindGraph(EndMask(a));
    if (!g)
        g = FindGraph(EndMask(b));
    if (!g)
        return 0;
    bool ok = na ? ConnectChannel(na, a, b, g, sender) : ConnectChannel(nb, b, a, g, sender);
    return ok ? nextConnectionId_ : 0;
}

int Plexor::ConnectNodes(ZetsItem* na, ZetsItem* nb, const uint8_t* a, const uint8_t* b,
                         const ZeModuleId* sender) {
    PinObject* pa = na->FindPin(EndDirection(a), EndIndex(a));
    PinObject* pb = nb->FindPin(EndDirection(b), EndIndex(b));
    if (!IsFree(pa) || !IsFree(pb))
        return 0;
    if (pa->direction != EndDirection(a) || pb->direction != EndDirection(b))
        return 0;
    // The second node is asked to adapt first, and the first node only if that did not help. This
    // happens before the node locks are taken, so the effects are not called under them.
    if (!FormatsMatch(pa->record, pb->record)) {
        Negotiate(nb, EndDirection(b), EndIndex(b), pa->record);
        if (!FormatsMatch(pa->record, pb->record))
            Negotiate(na, EndDirection(a), EndIndex(a), pb->record);
        if (!FormatsMatch(pa->record, pb->record))
            return 0;
    }
    // Direction 0 is the input. Sorting the ends here makes the rest independent of the order in
    // which the request named them.
    bool aIsInput = pa->direction == 0;
    PinObject* in = aIsInput ? pa : pb;
    PinObject* out = aIsInput ? pb : pa;
    ZetsItem* ni = aIsInput ? na : nb;
    ZetsItem* no = aIsInput ? nb : na;
    ni->Lock();
    no->Lock();
    Link(in, out, id, nextConnectionId_);
    // The output pin allocates and the input pin adopts the same pointer, so the allocation has to
    // come first.
    AllocatePinBuffer(out);
    bool changed = AdoptPinBuffer(in, out->record.buffer, &out->record.layout) != 0;
    SendNotification(no, NTF_CONNECTION_ADDED, reinterpret_cast<intptr_t>(out),
                     reinterpret_cast<intptr_t>(in), sender, true);
    SendNotification(ni, NTF_CONNECTION_ADDED, reinterpret_cast<intptr_t>(in),
                     reinterpret_cast<intptr_t>(out), sender, true);
    ni->Unlock();
    no->Unlock();
    // The nodes are told after both locks are released. The output gets false because its layout
    // was the source and did not change.
    no->TellConnected(out, false);
    ni->TellConnected(in, changed);
    return 1;
}

int Plexor::ConnectChannel(ZetsItem* node, const uint8_t* nodeEnd, const uint8_t* channelEnd, ZarazRecord* g,
                           const ZeModuleId* sender) {
    uint32_t direction = EndDirection(nodeEnd);
    PinObject* pz = node->FindPin(direction, EndIndex(nodeEnd));
    PinObject* ps = GetStreamerChannel(g, direction, EndIndex(channelEnd));
    if (!IsFree(pz) || !IsFree(ps) || direction > 1)
        return 0;
    // Only the node is asked to adapt; the channel's format is taken as given.
    if (!FormatsMatch(pz->record, ps->record)) {
        Negotiate(node, direction, EndIndex(nodeEnd), ps->record);
        if (!FormatsMatch(pz->record, ps->record))
            return 0;
    }
    g->cb.Lock(0);
    node->Lock();
    Link(pz, ps, id, nextConnectionId_);
    bool changed;
    // The side that produces the data allocates. For a node input that is the channel, for a node
    // output the node's own pin.
    if (direction == 0) {
        AllocatePinBuffer(ps);
        changed = AdoptPinBuffer(pz, ps->record.buffer, &ps->record.layout) != 0;
        SendNotification(node, NTF_CONNECTION_ADDED, reinterpret_cast<intptr_t>(pz),
                         reinterpret_cast<intptr_t>(ps), sender, true);
        node->Unlock();
        g->cb.Unlock(0);
        node->TellConnected(pz, changed);
    } else {
        AllocatePinBuffer(pz);
        // Here changed reports on the channel's layout, not the node's.
        changed = AdoptPinBuffer(ps, pz->record.buffer, &pz->record.layout) != 0;
        node->Unlock();
        g->cb.Unlock(0);
        node->TellConnected(pz, changed);
        SendNotification(node, NTF_CONNECTION_ADDED, reinterpret_cast<intptr_t>(pz),
                         reinterpret_cast<intptr_t>(ps), sender, true);
    }
    return 1;
}

// Returns 0 without touching anything unless the pin is linked, at least one end belongs to a
// node, and both ends bear this manager's stamp.
int Plexor::Disconnect(PinObject* pin, uint8_t* handleOut, bool tellNodes, ZetsItem* nodeHint, bool deferred,
                       const ZeModuleId* sender) {
    if (!pin || !pin->peer)
        return 0;
    PinObject* peer = pin->peer;
    if (pin->owner.zets == 0 && peer->owner.zets == 0)
        return 0;
    if (!IsOwnStamp(*pin) || !IsOwnStamp(*peer))
        return 0;
    // Both nodes are found before any lock is taken.
    auto owner = [&](PinObject* p, ZetsItem* hint) -> ZetsItem* {
        if (p->owner.zets == 0)
            return nullptr;
        if (hint)
            return hint;
        if (ZetsItem* n = FindNode(LowPart(p->owner.zets)))
            return n;
        // Nodes in detached_ are searched as well, so that a node FindNode no longer returns can
        // still be locked and told.
        for (ZetsItem* n : detached_)
            if (n->id() == LowPart(p->owner.zets))
                return n;
        return nullptr;
    };
    ZetsItem* np = LockPinOwner(pin, owner(pin, nodeHint));
    ZetsItem* nq = LockPinOwner(peer, owner(peer, nullptr));
    // Sent while the two pins still point at each other and hold their buffer and id.
    if (np)
        SendNotification(np, NTF_CONNECTION_REMOVED, reinterpret_cast<intptr_t>(pin),
                         reinterpret_cast<intptr_t>(peer), sender, deferred);
    if (nq)
        SendNotification(nq, NTF_CONNECTION_REMOVED, reinterpret_cast<intptr_t>(peer),
                         reinterpret_cast<intptr_t>(pin), sender, deferred);
    // Both records hold the same pointer, so it is freed once and cleared on both sides.
    std::free(pin->record.buffer);
    pin->record.buffer = peer->record.buffer = nullptr;
    // The handle must be filled before the stamp and the id are zeroed below.
    if (handleOut) {
        SetModuleId(handleOut, connection_handle::kModule, pin->connector);
        SetU64(handleOut, connection_handle::kConnectionId, pin->connectionId);
    }
    // Clearing id and peer makes IsFree true again, so both pins can be reconnected.
    pin->connector = peer->connector = ZeModuleId{};
    pin->connectionId = peer->connectionId = 0;
    pin->peer = peer->peer = nullptr;
    UnlockPinOwner(peer, nq);
    UnlockPinOwner(pin, np);
    if (tellNodes) {
        if (np)
            np->TellDisconnected(pin);
        if (nq)
            nq->TellDisconnected(peer);
    }
    return 1;
}

// Looks for the pin in three ways: as a node pin, then as a streamer channel, then by the
// connection id in the handle. The handle is therefore input as well as output, since Disconnect
// writes the removed connection into it.
int Plexor::DisconnectEndpoint(const uint8_t* e, uint8_t* handle, ZetsItem* nodeHint, bool deferred,
                               const ZeModuleId* sender) {
    PinObject* pin = nullptr;
    if (ZetsItem* node = EndZets(e) ? FindNode(EndZets(e)) : nullptr)
        pin = node->FindPin(EndDirection(e), EndIndex(e));
    if (!pin) {
        if (ZarazRecord* g = FindGraph(EndMask(e)))
            pin = GetStreamerChannel(g, EndDirection(e), EndIndex(e));
    }
    if (!pin && handle)
        pin = FindPinByConnection(GetU64(handle, connection_handle::kConnectionId));
    return Disconnect(pin, handle, true, nodeHint, deferred, sender);
}

// Streamer channels are searched before nodes. Both ends carry the same id, so for a link between
// a channel and a node the channel is the one returned.
PinObject* Plexor::FindPinByConnection(uint64_t cid) {
    // An unlinked pin has id 0, so 0 names no connection.
    if (cid == 0)
        return nullptr;
    PinObject* found = nullptr;
    for (auto& g : graphs_) {
        if (!g->cb.Lock || !g->cb.Unlock)
            continue;
        g->cb.Lock(0);
        for (uint32_t direction = 0; direction < 2; ++direction) {
            PinList* list = ChannelList(g.get(), direction);
            PinObject* match = nullptr;
            for (auto* n = list ? list->GetHead() : nullptr; n && !match; n = n->next)
                if (n->item && n->item->connectionId == cid && IsOwnStamp(*n->item))
                    match = n->item;
            if (match) {
                found = match;
                // Leaves only the loop over directions, so the Unlock below still runs.
                break;
            }
        }
        g->cb.Unlock(0);
    }
    if (found)
        return found;
    for (ZetsItem* node : Nodes())
        if (PinObject* p = node->FindPinByConnection(cid))
            return p;
    return nullptr;
}

namespace {

// The endpoint of a pin as requests name it.
void WritePinEndpoint(uint8_t* at, const PinObject& p, bool withOwner) {
    SetU32(at, endpoint::kDirection, p.direction);
    SetU32(at, endpoint::kIndex, p.index);
    // For a streamer channel the zets field is left untouched, so a caller that needs zero there
    // clears it beforehand.
    if (withOwner && p.owner.zets != 0)
        SetZetsId(at, endpoint::kZets, p.owner);
    SetU64(at, endpoint::kStreamerMask, p.streamerMask);
}

// Fills the part after the first endpoint: peer at 40, manager at 80, connection id at 96 to 103.
// The pin must have a peer.
void WriteConnectionInfo(uint8_t* info, const PinObject& pin) {
    const PinObject& peer = *pin.peer;
    WritePinEndpoint(info + 40, peer, true);
    SetModuleId(info, 80, pin.connector);
    SetU64(info, 96, pin.connectionId);
}

} // namespace

// Returns 1 for a pin that exists, linked or not; connected tells the two apart. On 0 neither
// output is written.
int Plexor::GetConnectionByPin(const uint8_t* e, uint32_t* connected, uint8_t* info) {
    PinObject* pin = nullptr;
    if (ZetsItem* node = EndZets(e) ? FindNode(EndZets(e)) : nullptr)
        pin = node->FindPin(EndDirection(e), EndIndex(e));
    if (!pin) {
        if (ZarazRecord* g = FindGraph(EndMask(e)))
            pin = GetStreamerChannel(g, EndDirection(e), EndIndex(e));
    }
    if (!pin)
        return 0;
    *connected = pin->peer ? 1 : 0;
    if (info && pin->peer) {
        // The caller's own 40-byte endpoint is echoed as the first end.
        std::memcpy(info, e, 40);
        WriteConnectionInfo(info, *pin);
    }
    return 1;
}

int Plexor::GetConnectionById(uint64_t cid, uint32_t* connected, uint8_t* info) {
    PinObject* pin = FindPinByConnection(cid);
    if (!pin)
        return 0;
    *connected = pin->peer ? 1 : 0;
    if (info && pin->peer) {
        // There is no request endpoint to echo, so the first end is built from the pin, over
        // zeroed bytes because the zets field may be skipped.
        std::memset(info, 0, 40);
        WritePinEndpoint(info, *pin, true);
        WriteConnectionInfo(info, *pin);
    }
    return 1;
}
