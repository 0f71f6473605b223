/*
 * Turns engine messages into operations on nodes, pins and graphs, and sets up and tears down the
 * graph manager. HandleAction reads request fields at fixed offsets, calls the matching method and
 * writes the outcome into the answer block. A streamer is bound in two passes of
 * ACT_ADD_ZARAZ_TO_STREAMER: phase 0 hands out the callbacks, and a later phase stores a
 * ZarazRecord in graphs_, which the streaming and user message actions then search. The window
 * made in the constructor sends queued notifications when kMsgFlushNotifications reaches it.
 */
#include "plexor/plexor.h"

#include <cstdlib>
#include <cstring>

#include "platform/window/window.h"
#include "plexor/zetsitem.h"
#include "zema/zemoduleutility.h"

namespace {

constexpr const char* kWindowClass = "ZARAZ.WND.MANAGER";

// The object passed as the last argument of CreateWindowEx arrives with the Create message and is
// kept as window user data. A flush message that finds no pointer there does nothing.
plat::LResult ManagerWindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l) {
    if (msg == plat::wm::Create) {
        auto* cs = reinterpret_cast<plat::CreateStruct*>(l);
        plat::SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(cs->createParams));
    } else if (msg == kMsgFlushNotifications) {
        if (auto* plexor = reinterpret_cast<Plexor*>(plat::GetWindowUserData(hwnd)))
            plexor->FlushNotifications();
    }
    return plat::DefWindowProc(hwnd, msg, w, l);
}

} // namespace

// The constructing thread becomes engineThread_, so the module has to be created on the thread
// that will add and remove nodes.
Plexor::Plexor(const ZeModuleLoadRecord* record) : ZeModule(record), engineThread_(plat::CurrentThreadId()) {
    plat::WindowClass cls;
    cls.name = kWindowClass;
    cls.proc = &ManagerWindowProc;
    plat::RegisterClass(cls); // a class that exists already is fine
    window_ = plat::CreateWindowEx(0, kWindowClass, "", plat::ws::SysMenu | plat::ws::MinimizeBox, 0, 0, 0, 0,
                                   0, 0, this);
}

// The order is essential: frames stop first, queued notifications go out while their listeners are
// still listed, and the nodes go while graphs_ still holds the streamers they may be connected to.
// Only then are the streamers unbound and their records freed.
Plexor::~Plexor() {
    destroying_ = true;
    // No frame may run while the nodes go.
    StopProcessingThread();
    registered_.clear();
    FlushNotifications();
    RemoveAllZets(false, nullptr);
    // Runs before graphsLock_ is taken, because that lock is a leaf and the callback enters
    // streamer code that may need locks of its own.
    for (auto& g : graphs_)
        if (g->cb.RemoveBinding)
            g->cb.RemoveBinding(id, 0);
    {
        std::lock_guard<std::mutex> guard(graphsLock_);
        graphs_.clear();
    }
    {
        // Whatever is still queued at this point is dropped, not sent.
        std::lock_guard<std::mutex> guard(notifyLock_);
        listeners_.clear();
        pending_.clear();
    }
    // The window goes before its class, since a class can be removed only when no window uses it,
    // and its user data points at this object.
    if (window_)
        plat::DestroyWindow(window_);
    // The class's procedure lies in this library: it goes with it (see the node class).
    plat::UnregisterClass(kWindowClass);
}

// Apart from ACT_MODULE_ADD_REGISTRATION, a return of 1 means only that the code is known, even
// when a block is null. Success or failure is told by the words written to the answer. Unknown
// codes return 0.
int32_t Plexor::HandleAction(uint32_t code, uint8_t* a, uint8_t* r) {
    // The answer to release comes in r and is given to free, so it must have been allocated with
    // malloc or calloc.
    if (code == ACT_RELEASE_ANSWER) {
        std::free(r);
        return 1;
    }
    // Reversed: the request comes first, then the answer to fill.
    if (code == ACT_MODULE_ADD_REGISTRATION)
        return ModuleAddRegistration(a, r);
    // For the other codes a is the answer the engine allocated and r the request.
    ZeModuleId sender = r ? GetModuleId(r, routing::kSource) : ZeModuleId{};
    switch (code) {
    case ACT_ADD_ZETS:
        if (a && r) {
            // The array has 261 zeroed characters and 520 bytes fill at most 260 of them, so the
            // path ends in a zero even when the request uses its whole field.
            char16_t path[261] = {};
            std::memcpy(path, r + 56, 520);
            if (ZetsItem* node = LoadZets(path, &sender)) {
                SetU64(a, 56, node->id());
                SetModuleId(a, 64, id);
                SetU32(a, 80, 1);
            }
        }
        return 1;
    case ACT_REMOVE_ZETS:
        if (a && r) {
            std::memcpy(a + 56, r + 72, 24);
            // Node ids have 32 bits, so the lookup uses only the low half of the 64-bit field.
            SetU32(a, 80, RemoveZets(LowPart(GetU64(r, 72)), &sender));
        }
        return 1;
    case ACT_CONNECT:
        if (a && r) {
            // Both 40-byte endpoints are echoed whether or not the connection is made. The 24
            // bytes at 160 are the handle, a module id followed by the connection id, and are
            // zeroed on failure.
            std::memcpy(a + 80, r + 72, 40);
            std::memcpy(a + 120, r + 112, 40);
            uint64_t cid = Connect(r + 72, r + 112, &sender);
            SetU32(a, 72, cid ? 1 : 0);
            if (cid) {
                SetModuleId(a, 160, id);
                SetU64(a, 176, cid);
            } else {
                std::memset(a + 160, 0, 24);
            }
            // Advances after a failed attempt too, so the ids may have gaps. The count starts at 1
            // because 0 stands for no connection.
            ++nextConnectionId_;
        }
        return 1;
    case ACT_DISCONNECT:
        if (a && r) {
            // DisconnectEndpoint takes the handle as writable memory, so it gets a copy. The
            // request stays as it came, and the answer reports the handle as the call left it.
            uint8_t handle[24];
            std::memcpy(handle, r + 112, 24);
            SetU32(a, 56, DisconnectEndpoint(r + 72, handle, nullptr, true, &sender));
            std::memcpy(a + 80, r + 72, 40);
            std::memcpy(a + 120, handle, 24);
        }
        return 1;
    case ACT_SET_ZETS_INFO:
        if (a && r) {
            uint32_t result = 0;
            ZetsItem* node = FindNode(LowPart(GetU64(r, 64)));
            // Only the bit with value 2 in the low byte has an effect here: it replaces both user
            // words together. Without it, or for an unknown node, the result stays 0.
            if (node && (GetU32(r, 56) & 0xFF & 2)) {
                node->user1 = GetU64(r, 88 + zets_info::kUser1);
                node->user2 = GetU64(r, 88 + zets_info::kUser2);
                SendNotification(node, NTF_ZETS_CHANGED, 2, 0, &sender, true);
                result = 2;
            }
            SetU32(a, 56, result);
        }
        return 1;
    case ACT_REMOVE_ALL_ZETS:
        if (a)
            SetU32(a, 56, RemoveAllZets(true, r ? &sender : nullptr));
        return 1;
    case ACT_GET_ZETS_INFO:
        if (a && r) {
            // Both pointers start as null, so the slots receive null for whatever GetZetsInfo does
            // not supply.
            void* path = nullptr;
            void* name = nullptr;
            SetU32(a, 56, GetZetsInfo(LowPart(GetU64(r, 64)), a + 88, GetU32(r, 56), &path, &name));
            *AnswerBlockSlot(a, ACT_GET_ZETS_INFO, 0) = path;
            *AnswerBlockSlot(a, ACT_GET_ZETS_INFO, 1) = name;
        }
        return 1;
    case ACT_SET_PARAMETER:
        if (a && r) {
            std::memcpy(a + 64, r + 56, 32);
            uint32_t result = 0;
            const uint8_t* value = SlotData(r, 88);
            uint32_t size = GetU32(r, 92);
            ZetsItem* node = FindNode(LowPart(GetU64(r, 64)));
            // A missing or empty value and an unknown node leave the result at 0 without calling
            // the effect.
            if (value && size && node)
                result = node->SetParameterValue(static_cast<int32_t>(GetU32(r, 56)), value, size,
                                                 GetU32(r, 100), GetU32(r, 104));
            SetU32(a, 56, result);
        }
        return 1;
    case ACT_GET_PARAMETER:
        if (a && r) {
            std::memcpy(a + 64, r + 56, 32);
            uint32_t result = 0;
            // The value is written straight into the answer's own data slot, so the capacity is
            // read from the answer and not from the request.
            uint8_t* buffer = SlotData(a, 96);
            uint32_t capacity = GetU32(a, 100);
            ZetsItem* node = FindNode(LowPart(GetU64(r, 64)));
            if (buffer && capacity && node)
                result = node->GetParameterValue(static_cast<int32_t>(GetU32(r, 56)), buffer, capacity,
                                                 GetU32(r, 88), GetU32(r, 92));
            SetU32(a, 56, result);
        }
        return 1;
    case ACT_SET_FRAMESIZE:
        if (a && r) {
            uint64_t mask = GetU64(r, 64);
            SetGraphFrameSize(mask, GetF64(r, 56));
            // The answer carries what the graph reports after the change, which need not be the
            // size that was asked for.
            SetF64(a, 64, GetGraphFrameSize(mask));
            SetU64(a, 56, mask);
        }
        return 1;
    case ACT_SET_SAMPLERATE:
        if (a && r) {
            uint64_t mask = GetU64(r, 64);
            SetGraphSampleRate(mask, GetF64(r, 56), GetU32(r, 72));
            SetF64(a, 64, GetGraphSampleRate(mask, 1));
            SetU64(a, 56, mask);
        }
        return 1;
    case ACT_GET_FRAMESIZE:
        if (a && r) {
            uint64_t mask = GetU64(r, 56);
            SetF64(a, 64, GetGraphFrameSize(mask));
            SetU64(a, 56, mask);
        }
        return 1;
    case ACT_GET_SAMPLERATE:
        if (a && r) {
            uint64_t mask = GetU64(r, 56);
            SetF64(a, 64, GetGraphSampleRate(mask, GetU32(r, 64)));
            SetU64(a, 56, mask);
        }
        return 1;
    case ACT_GET_LATENCY:
        if (a && r) {
            uint64_t mask = GetU64(r, 64);
            SetF64(a, 72, GetGraphLatency(mask, GetU32(r, 56)));
            SetU64(a, 56, mask);
        }
        return 1;
    case ACT_GET_NUM_IO:
        if (a && r) {
            ZetsId zets = GetZetsId(r, 56);
            uint64_t mask = GetU64(r, 80);
            uint32_t direction = GetU32(r, 88);
            uint32_t count = 0;
            uint32_t result = 0;
            ZetsItem* node = LowPart(zets.zets) ? FindNode(LowPart(zets.zets)) : nullptr;
            // A node takes precedence over the mask. If the node is not found or the direction is
            // above 1, a non-zero mask still gets the graph's count.
            if (node && direction <= 1) {
                count = node->PinCount(direction);
                result = 1;
            } else if (mask) {
                result = GetGraphNumIO(mask, direction, &count);
            }
            SetU32(a, 56, result);
            SetZetsId(a, 64, zets);
            SetU64(a, 88, mask);
            SetU32(a, 96, direction);
            SetU32(a, 100, count);
        }
        return 1;
    case ACT_GET_CONNECTION:
        if (a && r) {
            uint32_t found = 0, connected = 0;
            // Connection ids are counted by each manager separately, so a handle stamped by
            // another one is answered as not found. The id is tried first, and the pin's endpoint
            // only when the id is 0 or leads nowhere.
            if (SameModule(GetModuleId(r, 96), id)) {
                uint64_t cid = GetU64(r, 112);
                if (cid)
                    found = GetConnectionById(cid, &connected, a + 64);
                if (!found)
                    found = GetConnectionByPin(r + 56, &connected, a + 64);
            }
            SetU32(a, 56, found);
            SetU32(a, 60, connected);
        }
        return 1;
    case ACT_START_STREAMING:
    case ACT_STOP_STREAMING:
    case ACT_OPEN_STREAMER_DIALOG:
        if (a && r) {
            uint64_t mask = GetU64(r, 56);
            uint64_t done = 0;
            for (size_t i = 0; i < graphs_.size(); ++i) {
                ZarazRecord* g = graphs_[i].get();
                // A graph is handled only if all its bits are in the request: mask 5 reaches the
                // graphs with masks 1 and 4 and passes over 2.
                if ((mask & g->mask) != g->mask)
                    continue;
                int32_t result = 0;
                if (code == ACT_OPEN_STREAMER_DIALOG) {
                    if (!g->cb.OpenControlPanel)
                        continue;
                    result = g->cb.OpenControlPanel(0);
                } else {
                    if (!g->cb.Start && !g->cb.Stop)
                        continue;
                    auto entry = code == ACT_START_STREAMING ? g->cb.Start : g->cb.Stop;
                    // A streamer that has only one of the two entries gets here for both codes.
                    // The absent one leaves the result at 0, so the graph is not counted as done.
                    if (entry)
                        result = entry(0);
                }
                if (result)
                    done |= g->mask;
            }
            // The bits are added to those already in the answer, so earlier contributions to the
            // same block survive.
            SetU64(a, 64, GetU64(a, 64) | done);
        }
        return 1;
    case ACT_GET_ZETS_LIST:
        if (a && r) {
            std::vector<ZetsItem*> nodes = Nodes();
            SetU32(a, 56, GetU32(r, 56));
            SetU32(a, 60, static_cast<uint32_t>(nodes.size()));
            void* list = nullptr;
            if (!nodes.empty()) {
                auto* ids = static_cast<ZetsId*>(std::calloc(nodes.size(), sizeof(ZetsId)));
                // If the allocation fails the count is reset to 0, so it does not promise entries
                // that the list lacks.
                if (ids)
                    for (size_t i = 0; i < nodes.size(); ++i)
                        ids[i] = nodes[i]->zetsId();
                else
                    SetU32(a, 60, 0);
                list = ids;
            }
            *AnswerBlockSlot(a, ACT_GET_ZETS_LIST, 0) = list;
        }
        return 1;
    case ACT_USER_MESSAGE:
        if (a && r)
            UserMessage(r, a);
        return 1;
    case ACT_GET_RTWATCH_INFO:
        if (a && r) {
            std::memcpy(a + 64, r + 56, 32);
            ZetsItem* node = FindNode(LowPart(GetU64(r, 64)));
            SetU32(a, 56, node ? node->GetParameterInfo(static_cast<int32_t>(GetU32(r, 56)), a + 96) : 0);
        }
        return 1;
    case ACT_GET_RTWATCH_LIST:
        if (a && r) {
            ZetsItem* node = FindNode(LowPart(GetU64(r, 56)));
            uint32_t* list = nullptr;
            int32_t count = 0;
            SetU32(a, 56, node ? node->GetParameterList(&list, &count) : 0);
            SetU32(a, 60, static_cast<uint32_t>(count));
            *AnswerBlockSlot(a, ACT_GET_RTWATCH_LIST, 0) = list;
        }
        return 1;
    case ACT_LISTEN_PARAMETER:
        if (a && r) {
            ZetsId zets = GetZetsId(r, 64);
            // Another manager may use the same node number, so the manager part of the id is
            // compared before the lookup.
            ZetsItem* node = SameModule(zets.manager, id) ? FindNode(LowPart(zets.zets)) : nullptr;
            if (node)
                node->Listen(r, a);
        }
        return 1;
    case ACT_OPEN_ZETS_DIALOG:
        if (a && r) {
            ZetsId zets = GetZetsId(r, 56);
            ZetsItem* node = SameModule(zets.manager, id) ? FindNode(LowPart(zets.zets)) : nullptr;
            if (node)
                node->ShowWindow(r, a);
        }
        return 1;
    case ACT_ADD_NOTIFICATION:
    case ACT_REMOVE_NOTIFICATION:
        if (a && r)
            AddNotification(r, a, code == ACT_ADD_NOTIFICATION);
        return 1;
    case ACT_ADD_ZARAZ_TO_STREAMER:
        if (r) {
            // Here r is the binding structure itself, changed in place. The callbacks are plain
            // functions without captures and reach this object only through the context pointer.
            // With a null context OnProcess answers 0, while the other callbacks that return a
            // value answer 1.
            auto* binding = reinterpret_cast<ZarazStreamerBinding*>(r);
            if (binding->phase == 0) {
                binding->zaraz.OnStart = [](ZeModuleId s, uint64_t m, double rate, uint32_t frames, void* c) {
                    return c ? static_cast<Plexor*>(c)->OnStart(s, m, rate, frames) : 1;
                };
                binding->zaraz.OnStop = [](ZeModuleId s, uint64_t m, void* c) {
                    return c ? static_cast<Plexor*>(c)->OnStop(s, m) : 1;
                };
                binding->zaraz.OnProcess = [](ZeModuleId, uint64_t m, void* c, void**, uint32_t, void**,
                                              uint32_t) {
                    return c ? static_cast<Plexor*>(c)->OnProcess(m) : 0;
                };
                binding->zaraz.OnFrameSizeChanged = [](ZeModuleId s, uint64_t m, uint32_t n, uint32_t,
                                                       void* c) {
                    return c ? static_cast<Plexor*>(c)->OnFrameSizeChanged(s, m, n) : 1;
                };
                binding->zaraz.OnSampleRateChanged = [](ZeModuleId s, uint64_t m, double n, double, void* c) {
                    return c ? static_cast<Plexor*>(c)->OnSampleRateChanged(s, m, n) : 1;
                };
                binding->zaraz.OnStreamerRemoved = [](ZeModuleId s, void* c) {
                    if (c)
                        static_cast<Plexor*>(c)->OnStreamerRemoved(s);
                };
                binding->context = this;
            } else if (a) {
                auto g = std::make_unique<ZarazRecord>();
                g->streamer = binding->streamer;
                g->cb = binding->streamerCallbacks;
                g->streamerRunsFrames = (binding->streamerFlags & kStreamerRunsFrames) != 0;
                // The 32-bit streamer id is widened with its sign, so 0x80000000 becomes
                // 0xFFFFFFFF80000000. Nodes widen the mask words they get from effects the same
                // way, and the two must agree for a graph to be found.
                g->mask = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(g->cb.streamerId)));
                std::lock_guard<std::mutex> guard(graphsLock_);
                graphs_.push_back(std::move(g));
                SetU32(a, zaraz_answer::kManagerStored, 1);
            }
        }
        return 1;
    default:
        return 0;
    }
}

// Serves message 1 only, and only for the graph whose mask is 1. The first word of the data is
// multiplied by ten and passed to the streamer, so 48 is sent as 480, and the streamer's reply and
// its size go into the answer.
int Plexor::UserMessage(const uint8_t* r, uint8_t* a) {
    if (GetU32(r, 56) != 1)
        return 0;
    ZarazRecord* g = nullptr;
    for (auto& rec : graphs_)
        if (rec->mask == 1) {
            g = rec.get();
            break;
        }
    const uint8_t* data = SlotData(r, 64);
    // Four bytes are required because a whole 32-bit word is read from the data next.
    if (!g || !data || GetU32(r, 60) < 4)
        return 0;
    uint32_t value = GetU32(data, 0) * 10;
    void* reply = nullptr;
    uint32_t size = 0;
    ZEMa_SendUserMessage(this, g->streamer, 1, &value, 4, &reply, &size, 0, nullptr);
    SetU32(a, 60, size);
    *AnswerBlockSlot(a, ACT_USER_MESSAGE, 0) = reply;
    return 1;
}

// Accepts only requests addressed to this module and adds each source once. The word at 72, which
// is also the return value, is 1 for a new source and 0 for a repeated one.
int Plexor::ModuleAddRegistration(const uint8_t* request, uint8_t* answer) {
    if (!request || !answer)
        return 0;
    if (!SameModule(GetModuleId(request, routing::kTarget), id))
        return 0;
    ZeModuleId source = GetModuleId(request, routing::kSource);
    bool known = false;
    for (const ZeModuleId& m : registered_)
        if (SameModule(m, source))
            known = true;
    if (!known) {
        registered_.push_back(source);
        SetModuleId(answer, 56, source);
    } else {
        SetU32(answer, 56, 0);
        SetU32(answer, 64, 0);
        SetU32(answer, 68, 0);
    }
    SetU32(answer, 72, known ? 0 : 1);
    return static_cast<int>(GetU32(answer, 72));
}
