// Creating, removing, listing and describing nodes, and the host callback every effect is given.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/utf16.h"
#include "platform/window/window.h"
#include "plexor/plexor.h"
#include "plexor/zetsitem.h"

namespace {

// Longest path handled here. LoadZets cuts its input to this many units, and the buffers of
// GetZetsInfo hold 261 so that a terminator still fits behind 260.
constexpr size_t kMaxPathChars = 260;

int32_t HostCallbackEntry(QXEffect* effect, int32_t opcode, int32_t index, intptr_t value) {
    if (!effect)
        return 0;
    auto* node = static_cast<ZetsItem*>(effect->hostContext);
    if (!node)
        return 0;
    node->AdoptEffect(effect); // the effect may call back from inside LoadEffect
    return node->HostOpcode(opcode, index, value);
}

// A relative library path is looked up under the program's folder only, never the current one.
std::unique_ptr<plat::Library> OpenEffectLibrary(const std::string& path, std::string* used) {
    std::error_code ec;
    if (!path.empty() && path[0] == '/') {
        if (!std::filesystem::is_regular_file(path, ec))
            return nullptr;
        *used = path;
        return plat::Library::OpenPath(path);
    }
    // The joined path serves for the length and existence checks and for *used; the loader itself
    // still gets the relative path.
    std::string full = plat::GetProgramFolder() + "/" + path;
    if (full.size() > kMaxPathChars || !std::filesystem::is_regular_file(full, ec))
        return nullptr;
    *used = full;
    return plat::Library::OpenFromProgramFolder(path);
}

} // namespace

// The engine's thread searches without the lock, other threads hold it only for the search. The
// returned pointer is therefore not protected against a later removal.
ZetsItem* Plexor::FindNode(uint32_t zetsId) {
    std::unique_lock<std::recursive_mutex> guard(nodeListLock_, std::defer_lock);
    if (plat::CurrentThreadId() != engineThread_)
        guard.lock();
    for (ZetsItem* node : nodes_)
        if (node->id() == zetsId)
            return node;
    return nullptr;
}

// Returns a copy of the list, so a caller can walk it while nodes are added or removed.
std::vector<ZetsItem*> Plexor::Nodes() {
    std::unique_lock<std::recursive_mutex> guard(nodeListLock_, std::defer_lock);
    if (plat::CurrentThreadId() != engineThread_)
        guard.lock();
    return nodes_;
}

ZetsItem* Plexor::LoadZets(const char16_t* path, const ZeModuleId* sender) {
    size_t length = 0;
    // A null path gives length 0 and is refused below; a path longer than 260 units is cut there,
    // not refused.
    while (path && length < kMaxPathChars && path[length])
        ++length;
    if (length == 0)
        return nullptr;
    std::string given = Utf16ToUtf8(std::u16string_view(path, length));
    for (char& c : given)
        if (c == '\\')
            c = '/';
    std::string used;
    std::unique_ptr<plat::Library> library = OpenEffectLibrary(given, &used);
    if (!library)
        return nullptr;
    auto info = library->Function<GetInfoEffectFn>("GetInfoEffect");
    if (!info)
        info = library->Function<GetInfoEffectFn>("QXZETSDefProps");
    auto load = library->Function<LoadEffectFn>("LoadEffect");
    if (!info || !load)
        return nullptr;

    // The node must exist before the effect does, because load receives it as the context for the
    // host callback.
    auto* node = new ZetsItem(nextZetsId_, this, sender);
    // When the counter wraps to 0 it goes on at 1, as node id 0 marks a pin that belongs to no
    // node.
    if (++nextZetsId_ == 0)
        nextZetsId_ = 1;
    char name[261] = {};
    uint32_t effectId = 0;
    EffectInfo effectInfo{};
    // Preset to -1, so a field the library leaves alone can be told from one it set to 0.
    effectInfo.maskHigh = effectInfo.reserved = effectInfo.maskLow = -1;
    info(name, &effectId, &effectInfo);
    if (window_)
        plat::SetActiveWindow(window_);
    QXEffect* effect = load(&HostCallbackEntry, node, 0);
    if (!effect) {
        delete node;
        return nullptr;
    }
    if (!node->Attach(std::move(library), Utf8ToUtf16(used), effect, effectInfo)) {
        delete node;
        return nullptr;
    }
    // The node is started in the running graphs before it enters nodes_, so whoever finds it there
    // meets a started node.
    for (auto& g : graphs_)
        if (g->running)
            node->Start(g.get());
    std::lock_guard<std::recursive_mutex> guard(nodeListLock_);
    nodes_.push_back(node);
    SendNotification(node, NTF_ZETS_ADDED, 0, 0, sender, true);
    return node;
}

// Returns 0 for an unknown id. The node leaves nodes_ first, so FindNode stops returning it while
// it is disconnected, announced, stopped and finally deleted.
int Plexor::RemoveZets(uint32_t zetsId, const ZeModuleId* sender) {
    ZetsItem* node = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(nodeListLock_);
        for (auto it = nodes_.begin(); it != nodes_.end(); ++it)
            if ((*it)->id() == zetsId) {
                node = *it;
                nodes_.erase(it);
                break;
            }
    }
    if (!node)
        return 0;
    node->removing = true;
    node->removalCause = sender && !IsZero(*sender) ? *sender : id;
    // Keeps the node listed during the disconnect, when nodes_ no longer holds it.
    detached_ = {node};
    node->DisconnectAll(true, sender);
    detached_.clear();
    SendNotification(node, NTF_ZETS_REMOVED, 0, 0, sender, true);
    for (auto& g : graphs_)
        if (g->running)
            node->Stop(g.get());
    delete node;
    return 1;
}

int Plexor::RemoveAllZets(bool deferred, const ZeModuleId* sender) {
    std::vector<ZetsItem*> local;
    {
        std::lock_guard<std::recursive_mutex> guard(nodeListLock_);
        local.swap(nodes_);
    }
    // Every node is disconnected in this first pass before the second deletes one, so no
    // disconnect meets a peer that is already gone.
    detached_ = local;
    for (ZetsItem* node : local) {
        node->removing = true;
        node->removalCause = sender && !IsZero(*sender) ? *sender : id;
        node->DisconnectAll(deferred, sender);
    }
    detached_.clear();
    for (ZetsItem* node : local) {
        for (auto& g : graphs_)
            if (g->running)
                node->Stop(g.get());
        SendNotification(node, NTF_ZETS_REMOVED, 0, 0, sender, deferred);
        delete node;
    }
    return 1;
}

// The result holds the bits of the parts that were filled: asking for 5 gives 5 for a known node,
// but 1 for an unknown one, with kExists at 0.
int Plexor::GetZetsInfo(uint32_t zetsId, uint8_t* info, uint32_t what, void** path, void** name) {
    std::memset(info, 0, zets_info::kSize);
    ZetsItem* node = FindNode(zetsId);
    if (!node) {
        if (what & 1) {
            SetU32(info, zets_info::kExists, 0);
            return 1;
        }
        return 0;
    }
    int result = 0;
    if (what & 1) {
        SetU32(info, zets_info::kExists, 1);
        result = 1;
    }
    if (what & 2) {
        SetU64(info, zets_info::kUser1, node->user1);
        SetU64(info, zets_info::kUser2, node->user2);
        result += 2;
    }
    if (what & 8) {
        // The zeroed buffer ends the text without an explicit terminator. Nothing here frees it,
        // so that falls to whoever receives the pointer.
        auto copy = [](const std::u16string& text) {
            auto* buffer = static_cast<char16_t*>(std::calloc(261, sizeof(char16_t)));
            if (buffer)
                std::memcpy(buffer, text.data(), 2 * std::min(text.size(), kMaxPathChars));
            return buffer;
        };
        *name = copy(node->name());
        *path = copy(node->path());
        result |= 8;
    }
    if (what & 4) {
        SetU32(info, zets_info::kInputs, node->PinCount(0));
        SetU32(info, zets_info::kOutputs, node->PinCount(1));
        result |= 4;
    }
    return result;
}
