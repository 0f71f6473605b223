// Notification listeners and the records of codes 2048 to 2066. Pointer fields inside a record
// are 32-bit slots holding the offset of their data from the record's start.

#include <cstring>

#include "platform/window/window.h"
#include "plexor/plexor.h"
#include "plexor/zetsitem.h"
#include "zema/zemoduleutility.h"

namespace {

// Turns events of the graphs and nodes into flat byte records and delivers them to registered
// listeners. AddNotification keeps the listener list; SendNotification picks the matching entries,
// has BuildRecord lay out a record for each, and either sends it at once or queues it and posts a
// window message. FlushNotifications then sends what was queued. notifyLock_ guards both the
// listener list and the queue, and is released before a record is built or sent.
void WriteNodeAddress(uint8_t* at, const ZetsItem& node) {
    SetZetsId(at, 0, node.zetsId());
}

// The endpoint of a pin as a ConnectionInfo names it.
void WriteEndpoint(uint8_t* at, const PinObject& p) {
    SetU32(at, endpoint::kDirection, p.direction);
    SetU32(at, endpoint::kIndex, p.index);
    // An owner id of zero leaves this field as the zeros the record was filled with.
    if (p.owner.zets != 0)
        SetZetsId(at, endpoint::kZets, p.owner);
    SetU64(at, endpoint::kStreamerMask, p.streamerMask);
}

// Appends the node's path and name as UTF-16 with terminators and points the two slots at them.
void AppendTexts(std::vector<uint8_t>& rec, const ZetsItem& node, size_t pathSlot, size_t nameSlot) {
    // The texts start at the current end, so the fixed part must be laid out first. After a
    // 120-byte part, a path of 3 units starts at 120, a name of 2 units at 128, and the record
    // ends at 134.
    size_t at = rec.size();
    const std::u16string& path = node.path();
    const std::u16string& name = node.name();
    // The zero fill supplies both terminators. Growing may move the storage, so pointers taken
    // from start() must not be used after this.
    rec.resize(at + 2 * (path.size() + 1) + 2 * (name.size() + 1), 0);
    std::memcpy(rec.data() + at, path.data(), 2 * path.size());
    SetU32(rec.data(), pathSlot, static_cast<uint32_t>(at));
    at += 2 * (path.size() + 1);
    std::memcpy(rec.data() + at, name.data(), 2 * name.size());
    SetU32(rec.data(), nameSlot, static_cast<uint32_t>(at));
}

} // namespace

// What a and b mean depends on the code: a pointer, a number or nothing. What they point to is
// read during this call, so a finished record can wait in the queue after the caller's data is
// gone. An unknown code or a missing pointer gives an empty vector with built left false.
std::vector<uint8_t> Plexor::BuildRecord(ZetsItem* node, uint32_t code, intptr_t a, intptr_t b,
                                         const ZeModuleId& cause, const ZeModuleId& listener, bool* built) {
    std::vector<uint8_t> rec;
    *built = false;
    // Sizes and zeroes the fixed part, then writes the header common to all codes. Fields a case
    // leaves out therefore read as zero.
    auto start = [&](size_t size) {
        rec.assign(size, 0);
        SetU32(rec.data(), notify_record::kCode, code);
        SetModuleId(rec.data(), notify_record::kSource, id);
        SetModuleId(rec.data(), notify_record::kTarget, listener);
        *built = true;
        return rec.data();
    };
    switch (code) {
    case NTF_ZETS_ADDED:
    case NTF_ZETS_REMOVED: {
        if (!node)
            break;
        uint8_t* r = start(120);
        WriteNodeAddress(r + 40, *node);
        SetModuleId(r, 64, cause);
        SetU32(r, 80, code == NTF_ZETS_ADDED ? 1 : 0);
        SetU64(r, 88, node->user1);
        SetU64(r, 96, node->user2);
        SetU32(r, 104, node->PinCount(0));
        SetU32(r, 108, node->PinCount(1));
        AppendTexts(rec, *node, 112, 116);
        break;
    }
    case NTF_ZETS_CHANGED: {
        if (!node)
            break;
        uint8_t* r = start(128);
        WriteNodeAddress(r + 40, *node);
        SetModuleId(r, 64, cause);
        // For this code a is a plain number, passed on as its low 32 bits.
        SetU32(r, 80, static_cast<uint32_t>(a));
        SetU32(r, 88, 1);
        SetU64(r, 96, node->user1);
        SetU64(r, 104, node->user2);
        SetU32(r, 112, node->PinCount(0));
        SetU32(r, 116, node->PinCount(1));
        AppendTexts(rec, *node, 120, 124);
        break;
    }
    case NTF_CONNECTION_ADDED:
    case NTF_CONNECTION_REMOVED: {
        auto* pin = reinterpret_cast<const PinObject*>(a);
        auto* peer = reinterpret_cast<const PinObject*>(b);
        if (!pin || !peer)
            break;
        uint8_t* r = start(160);
        WriteEndpoint(r + 40, *pin);
        WriteEndpoint(r + 80, *peer);
        SetModuleId(r, 120, pin->connector);
        SetU64(r, 136, pin->connectionId);
        SetModuleId(r, 144, cause);
        break;
    }
    case NTF_ZETS_DIALOG: {
        auto* answer = reinterpret_cast<const uint8_t*>(a);
        if (!answer)
            break;
        uint8_t* r = start(88);
        // Here a points to a buffer in wire form, so the 24 bytes of the node address are copied
        // as they stand.
        std::memcpy(r + 40, answer + 64, 24);
        SetU32(r, 64, GetU32(answer, 88));
        SetU32(r, 68, GetU32(answer, 92));
        SetModuleId(r, 72, cause);
        break;
    }
    case NTF_PIN_FORMAT_CHANGED: {
        // a: the pin, already carrying its new format; b: its previous record.
        auto* pin = reinterpret_cast<const PinObject*>(a);
        auto* previous = reinterpret_cast<const PinRecord*>(b);
        if (!pin || !previous)
            break;
        uint8_t* r = start(216);
        SetU32(r, 40, pin->direction);
        SetU32(r, 44, pin->index);
        SetZetsId(r, 48, pin->owner);
        SetU64(r, 72, pin->streamerMask);
        SetModuleId(r, 80, cause);
        PinRecordToWire(pin->record, r + 96);
        PinRecordToWire(*previous, r + 156);
        break;
    }
    case NTF_PARAMETER_DECLARED:
    case NTF_PARAMETER_UPDATED: {
        auto* param = reinterpret_cast<const ParameterRecord*>(a);
        if (!node || !param)
            break;
        // The updated form has 8 more bytes, which hold b at 384; the value block begins right
        // after the fixed part, at 384 or 392.
        size_t base = code == NTF_PARAMETER_DECLARED ? 384 : 392;
        uint8_t* r = start(base);
        WriteNodeAddress(r + 40, *node);
        ParameterInfoToWire(param->decl, param->flagWord, r + 64);
        SetModuleId(r, 368, cause);
        if (code == NTF_PARAMETER_UPDATED)
            SetU32(r, 384, static_cast<uint32_t>(b));
        // The block is given its own start so that offsets can count from the start of the record.
        std::vector<uint8_t> block = BlockToWire(*param, static_cast<uint32_t>(base));
        if (!block.empty()) {
            rec.insert(rec.end(), block.begin(), block.end());
            // Written through rec.data(), since the insert may have moved the storage and left r
            // dangling. The slot is at 360, inside the parameter info that starts at 64.
            SetU32(rec.data(), 64 + 296, static_cast<uint32_t>(base));
        }
        break;
    }
    case NTF_PARAMETER_REMOVED: {
        auto* param = reinterpret_cast<const ParameterRecord*>(a);
        if (!node || !param)
            break;
        uint8_t* r = start(88);
        WriteNodeAddress(r + 40, *node);
        SetModuleId(r, 64, cause);
        SetU32(r, 80, static_cast<uint32_t>(param->decl.id));
        break;
    }
    case NTF_PIN_ADDED:
    case NTF_PIN_REMOVED: {
        auto* pin = reinterpret_cast<const PinObject*>(a);
        if (!node || !pin)
            break;
        // The added form is 64 bytes longer to carry the pin's record from offset 88; the removed
        // form ends with index and direction.
        uint8_t* r = start(code == NTF_PIN_ADDED ? 152 : 88);
        WriteNodeAddress(r + 40, *node);
        SetModuleId(r, 64, cause);
        SetU32(r, 80, pin->index);
        SetU32(r, 84, pin->direction);
        if (code == NTF_PIN_ADDED)
            PinRecordToWire(pin->record, r + 88);
        break;
    }
    case NTF_PIN_COUNT_CHANGED: {
        if (!node)
            break;
        auto direction = static_cast<uint32_t>(a);
        // Held from reading the count to writing the last pin, so the size of the record and the
        // loop work under one lock.
        node->Lock();
        auto* pins = reinterpret_cast<const std::vector<PinObject*>*>(b);
        size_t n = pins ? pins->size() : 0;
        uint8_t* r = start(96 + kWirePinRecordSize * n);
        WriteNodeAddress(r + 40, *node);
        SetModuleId(r, 64, cause);
        SetU32(r, 80, direction);
        SetU32(r, 84, static_cast<uint32_t>(n));
        // A null or empty list leaves this slot zero; otherwise the pin records follow the fixed
        // part at 96.
        if (n)
            SetU32(r, 88, 96);
        for (size_t i = 0; i < n; ++i)
            PinRecordToWire((*pins)[i]->record, r + 96 + kWirePinRecordSize * i);
        node->Unlock();
        break;
    }
    case NTF_STREAMER_FRAMESIZE_CHANGED: {
        auto* g = reinterpret_cast<const ZarazRecord*>(b);
        if (!g)
            break;
        uint8_t* r = start(88);
        SetModuleId(r, 40, g->streamer);
        SetU64(r, 56, g->mask);
        SetModuleId(r, 64, cause);
        // OnFrameSizeChanged notifies before it stores the new size, so the graph still has the
        // old one and a is the new one. The step through int64_t keeps the unread mark -1.0
        // defined: it becomes 4294967295.
        SetU32(r, 80, static_cast<uint32_t>(static_cast<int64_t>(g->frameSize)));
        SetU32(r, 84, static_cast<uint32_t>(a));
        break;
    }
    case NTF_STREAMER_RATE_CHANGED: {
        auto* rate = reinterpret_cast<const double*>(a);
        auto* g = reinterpret_cast<const ZarazRecord*>(b);
        if (!rate || !g)
            break;
        uint8_t* r = start(96);
        SetModuleId(r, 40, g->streamer);
        SetU64(r, 56, g->mask);
        SetModuleId(r, 64, cause);
        // The old rate comes from the graph, which OnSampleRateChanged updates only after
        // notifying. The new one is read through a, the address of that method's own parameter.
        SetF64(r, 80, g->sampleRate);
        SetF64(r, 88, *rate);
        break;
    }
    case NTF_STREAMING_STARTED:
    case NTF_STREAMING_STOPPED: {
        auto* g = reinterpret_cast<const ZarazRecord*>(a);
        if (!g)
            break;
        uint8_t* r = start(88);
        SetU32(r, 40, code == NTF_STREAMING_STARTED ? 1 : 0);
        SetModuleId(r, 48, g->streamer);
        SetU64(r, 64, g->mask);
        SetModuleId(r, 72, cause);
        break;
    }
    default:
        break;
    }
    return rec;
}

void Plexor::SendNotification(ZetsItem* node, uint32_t code, intptr_t a, intptr_t b, const ZeModuleId* cause,
                              bool deferred) {
    // During destruction records go out at once instead of waiting for a later window message.
    if (destroying_)
        deferred = false;
    // A null or zero cause is replaced by this module's own id.
    ZeModuleId why = cause && !IsZero(*cause) ? *cause : id;
    // Matches are copied so that the lock can be dropped before sending. The mutex is not
    // recursive: a listener that called back into AddNotification while it was held would
    // deadlock.
    std::vector<NotificationListener> matching;
    {
        std::lock_guard<std::mutex> guard(notifyLock_);
        for (const NotificationListener& l : listeners_) {
            if (l.code != code)
                continue;
            if (!((l.cls == REG_CLASS_MODULE && l.idSize == 16) ||
                  (l.cls == REG_CLASS_ZETS && l.idSize == 24)))
                continue;
            if (l.cls == REG_CLASS_ZETS) {
                // A listener on a node hears only of that node, compared by the low part of its
                // id. Events sent without a node, such as a stream starting, reach module
                // listeners alone.
                ZetsId watched = GetZetsId(l.watched, 0);
                if (!node || LowPart(watched.zets) != node->id() || !SameModule(watched.manager, id))
                    continue;
            }
            matching.push_back(l);
        }
    }
    for (const NotificationListener& l : matching) {
        bool built = false;
        // Built anew for each listener, because the header carries the listener's id as target.
        std::vector<uint8_t> rec = BuildRecord(node, code, a, b, why, l.listener, &built);
        if (!built || LowPart(l.listener.module) == 0 || l.listener.station == 0)
            continue;
        if (deferred) {
            std::lock_guard<std::mutex> guard(notifyLock_);
            pending_.push_back({l.listener, std::move(rec)});
        } else {
            ZEMa_SendNotification(this, l.listener, rec.data(), static_cast<uint32_t>(rec.size()));
        }
    }
    // One message serves all records queued by this call. Without a window they stay in pending_
    // until FlushNotifications next runs.
    if (deferred && window_)
        plat::PostMessage(window_, kMsgFlushNotifications, 0, 0);
}

void Plexor::FlushNotifications() {
    std::vector<PendingNotification> batch;
    {
        std::lock_guard<std::mutex> guard(notifyLock_);
        // Takes the whole queue in one step, so sending happens unlocked and records queued
        // meanwhile wait for the next flush.
        batch.swap(pending_);
    }
    for (PendingNotification& p : batch)
        if (!p.record.empty())
            ZEMa_SendNotification(this, p.listener, p.record.data(), static_cast<uint32_t>(p.record.size()));
}

int Plexor::AddNotification(const uint8_t* r, uint8_t* a, bool add) {
    // The answer starts as failure, so each early return below reports 0 without further work.
    SetU32(a, 56, 0);
    uint32_t cls = GetU32(r, 56 + registration::kClass);
    uint32_t size = GetU32(r, 56 + registration::kSubjectSize);
    uint8_t watched[24] = {};
    const uint8_t* subject = SlotData(r, 56 + registration::kSubject);
    if (cls == REG_CLASS_ZETS && size == 24) {
        if (subject)
            std::memcpy(watched, subject, 24);
        // A missing subject leaves zeros in watched, so it is refused here, as is a node of
        // another manager.
        ZetsId z = GetZetsId(watched, 0);
        if (LowPart(z.zets) == 0 || !SameModule(z.manager, id))
            return 0;
    } else if (cls == REG_CLASS_MODULE && size == 16) {
        if (subject)
            std::memcpy(watched, subject, 16);
        if (!SameModule(GetModuleId(watched, 0), id))
            return 0;
    } else {
        return 0;
    }
    NotificationListener l;
    l.cls = cls;
    l.idSize = size;
    l.code = GetU32(r, 56 + registration::kCode);
    l.listener = GetModuleId(r, 56 + registration::kListener);
    // Only 16 or 24 gets this far, so the copy stays within the local array.
    std::memcpy(l.watched, watched, size);
    std::lock_guard<std::mutex> guard(notifyLock_);
    if (add) {
        // Duplicates are kept: a listener registered twice gets two records per event, and needs
        // two removals, since each takes out only the first match.
        listeners_.push_back(l);
        SetU32(a, 56, 1);
        return 1;
    }
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        if (it->cls != cls || it->idSize != size || it->code != l.code ||
            !SameModule(it->listener, l.listener))
            continue;
        // Node ids are compared by their low parts, as in SendNotification, so a different high
        // part still finds the entry.
        bool same = cls == REG_CLASS_ZETS
                        ? LowPart(GetU64(it->watched, 0)) == LowPart(GetU64(watched, 0)) &&
                              SameModule(GetModuleId(it->watched, 8), GetModuleId(watched, 8))
                        : SameModule(GetModuleId(it->watched, 0), GetModuleId(watched, 0));
        if (!same)
            continue;
        listeners_.erase(it);
        SetU32(a, 56, 1);
        return 1;
    }
    // Removing something that was not registered changes nothing and leaves the answer at 0.
    return 0;
}
