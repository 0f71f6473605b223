#pragma once
// Named shared memory and a named lock that other processes of the same user can open,
// both gone once the last process that holds them closes them.
//
// The lock is released by the system when its holder dies; the next holder is told so
// (LockResult::Abandoned), because the data it guards may be half written.

#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace plat {

// Names are plain words ("ZEMA.ID.GENERATOR"): 1 to 200 characters, no '/'.
bool IsValidSharedName(const std::string& name);

class SharedMemory {
public:
    // Creates the block with `size` zero bytes or opens the existing one (whose own size
    // then holds). Null when the name is invalid or the system refuses.
    static std::unique_ptr<SharedMemory> Open(const std::string& name, size_t size);
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    void* Data() const { return data_; }
    size_t Size() const { return size_; }
    bool Created() const { return created_; } // this call made the block
    const std::string& Name() const { return name_; }
    // Makes written data reach the backing store (it is visible to others at once anyway).
    bool Flush();

private:
    SharedMemory() = default;
    std::string name_;
    int fd_ = -1;
    void* data_ = nullptr;
    size_t size_ = 0;
    bool created_ = false;
};

enum class LockResult { Acquired, Abandoned, Timeout, Failed };

class NamedMutex {
public:
    static std::unique_ptr<NamedMutex> Open(const std::string& name);
    ~NamedMutex(); // releases the lock when held
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // timeoutMs 0xFFFFFFFF waits without limit. Threads of one process exclude each other
    // too; the holding thread may lock again and then unlocks as often.
    LockResult Lock(uint32_t timeoutMs);
    // Only the thread that holds the lock can release it.
    void Unlock();
    const std::string& Name() const { return name_; }

private:
    NamedMutex() = default;
    void Release();
    void ReleaseLocal();
    std::string name_;
    int fd_ = -1;
    uint32_t* holder_ = nullptr; // pid of the holder, 0 when free; left set by a holder that died
    // The system lock belongs to the open file, not to a thread: threads of this process
    // queue here first.
    std::mutex localLock_;
    std::condition_variable localFree_;
    bool held_ = false;
    std::thread::id owner_;
    int depth_ = 0;
};

} // namespace plat
