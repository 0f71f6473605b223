#include "platform/process/shared_memory.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace plat {

namespace {

// Byte 0 of every object is the lock byte of NamedMutex; byte 1 is held shared by every
// process that has the object open, so the last one to close can tell and remove it.
constexpr off_t kLockByte = 0;
constexpr off_t kUserByte = 1;

bool OfdLock(int fd, short type, off_t byte, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

std::string ShmPath(const std::string& name) { return "/" + name; }

// Opens (creating when missing) the object and registers as one of its users. Retries when
// the last user removed the name between our open and our registration.
int OpenAsUser(const std::string& name, bool* created) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        *created = false;
        int fd = shm_open(ShmPath(name).c_str(), O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0 && errno == ENOENT) {
            fd = shm_open(ShmPath(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0)
                *created = true;
            else if (errno == EEXIST)
                continue;
        }
        if (fd < 0)
            return -1;
        if (!OfdLock(fd, F_RDLCK, kUserByte, true)) {
            close(fd);
            return -1;
        }
        struct stat mine {}, named {};
        int check = shm_open(ShmPath(name).c_str(), O_RDWR | O_CLOEXEC, 0600);
        bool same = check >= 0 && fstat(fd, &mine) == 0 && fstat(check, &named) == 0 && mine.st_ino == named.st_ino;
        if (check >= 0)
            close(check);
        if (same)
            return fd;
        close(fd);
    }
    return -1;
}

// Removes the name when no other process uses the object, then closes it.
void CloseAsUser(const std::string& name, int fd) {
    if (fd < 0)
        return;
    if (OfdLock(fd, F_WRLCK, kUserByte, false))
        shm_unlink(ShmPath(name).c_str());
    close(fd);
}

} // namespace

bool IsValidSharedName(const std::string& name) {
    return !name.empty() && name.size() <= 200 && name.find('/') == std::string::npos && name != "." &&
           name != "..";
}

std::unique_ptr<SharedMemory> SharedMemory::Open(const std::string& name, size_t size) {
    if (!IsValidSharedName(name) || size == 0)
        return nullptr;
    std::unique_ptr<SharedMemory> m(new SharedMemory);
    m->name_ = name;
    bool created = false;
    m->fd_ = OpenAsUser(name, &created);
    if (m->fd_ < 0)
        return nullptr;
    struct stat st {};
    if (fstat(m->fd_, &st) != 0)
        return nullptr;
    if (st.st_size == 0) {
        // New, or made by a process that died before sizing it: size it now (zero-filled).
        if (ftruncate(m->fd_, static_cast<off_t>(size)) != 0)
            return nullptr;
        m->size_ = size;
        m->created_ = true;
    } else {
        m->size_ = static_cast<size_t>(st.st_size);
        m->created_ = false;
    }
    m->data_ = mmap(nullptr, m->size_, PROT_READ | PROT_WRITE, MAP_SHARED, m->fd_, 0);
    if (m->data_ == MAP_FAILED) {
        m->data_ = nullptr;
        return nullptr;
    }
    return m;
}

SharedMemory::~SharedMemory() {
    if (data_)
        munmap(data_, size_);
    CloseAsUser(name_, fd_);
}

bool SharedMemory::Flush() { return data_ && msync(data_, size_, MS_SYNC) == 0; }

std::unique_ptr<NamedMutex> NamedMutex::Open(const std::string& name) {
    if (!IsValidSharedName(name))
        return nullptr;
    std::unique_ptr<NamedMutex> m(new NamedMutex);
    m->name_ = name;
    bool created = false;
    m->fd_ = OpenAsUser(name, &created);
    if (m->fd_ < 0)
        return nullptr;
    struct stat st {};
    if (fstat(m->fd_, &st) != 0)
        return nullptr;
    if (st.st_size < static_cast<off_t>(sizeof(uint32_t)) && ftruncate(m->fd_, sizeof(uint32_t)) != 0)
        return nullptr;
    void* p = mmap(nullptr, sizeof(uint32_t), PROT_READ | PROT_WRITE, MAP_SHARED, m->fd_, 0);
    if (p == MAP_FAILED)
        return nullptr;
    m->holder_ = static_cast<uint32_t*>(p);
    return m;
}

NamedMutex::~NamedMutex() {
    if (held_)
        Release();
    if (holder_)
        munmap(holder_, sizeof(uint32_t));
    CloseAsUser(name_, fd_);
}

LockResult NamedMutex::Lock(uint32_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutMs == 0xFFFFFFFFu;
    auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    std::unique_lock<std::mutex> local(localLock_);
    if (held_ && owner_ == std::this_thread::get_id()) {
        ++depth_; // the holder may lock again, as with the mutexes this stands in for
        return LockResult::Acquired;
    }
    if (forever)
        localFree_.wait(local, [&] { return !held_; });
    else if (!localFree_.wait_until(local, deadline, [&] { return !held_; }))
        return LockResult::Timeout;
    // Claimed for this thread; other threads of the process wait on held_ meanwhile.
    held_ = true;
    owner_ = std::this_thread::get_id();
    depth_ = 1;
    local.unlock();

    LockResult failure = LockResult::Failed;
    bool got = false;
    if (forever) {
        got = OfdLock(fd_, F_WRLCK, kLockByte, true);
    } else {
        // The system lock cannot time out by itself: poll with a short back-off.
        auto pause = std::chrono::microseconds(200);
        for (;;) {
            if (OfdLock(fd_, F_WRLCK, kLockByte, false)) {
                got = true;
                break;
            }
            if (errno != EAGAIN && errno != EACCES)
                break;
            if (Clock::now() >= deadline) {
                failure = LockResult::Timeout;
                break;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(10000));
        }
    }
    if (!got) {
        ReleaseLocal();
        return failure;
    }
    bool abandoned = __atomic_load_n(holder_, __ATOMIC_ACQUIRE) != 0;
    __atomic_store_n(holder_, static_cast<uint32_t>(getpid()), __ATOMIC_RELEASE);
    return abandoned ? LockResult::Abandoned : LockResult::Acquired;
}

void NamedMutex::Unlock() {
    {
        std::lock_guard<std::mutex> local(localLock_);
        if (!held_ || owner_ != std::this_thread::get_id() || --depth_ > 0)
            return;
    }
    Release();
}

void NamedMutex::Release() {
    __atomic_store_n(holder_, 0u, __ATOMIC_RELEASE);
    OfdLock(fd_, F_UNLCK, kLockByte, false);
    ReleaseLocal();
}

void NamedMutex::ReleaseLocal() {
    {
        std::lock_guard<std::mutex> local(localLock_);
        held_ = false;
        owner_ = std::thread::id();
    }
    localFree_.notify_one();
}

} // namespace plat
