/*
 * Checks memory blocks and mutexes that processes share by name. A forked child plays the second
 * process and reports through its exit code or a pipe, since a failed expectation inside it would
 * not reach the parent's test run. The parent waits for that report before it looks at the shared
 * state, so the outcome does not hang on scheduling.
 */
#include "platform/process/shared_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace plat;

namespace {

// Names are visible to other processes, so the process id keeps parallel runs apart. Build the
// name before forking: getpid() in the child gives another number.
std::string UniqueName(const char* what) { return std::string("qhd.test.") + what + "." + std::to_string(getpid()); }

bool NameExists(const std::string& name) {
    // Opened without O_CREAT, so the check does not itself bring the block into being.
    int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Runs fn in a child process; returns its exit code.
template <typename Fn>
pid_t Fork(Fn fn) {
    // _exit skips the destructors of the parent's frames and the exit handlers, so the child's
    // inherited copies of the parent's objects are not destroyed. What fn opened in its own locals
    // is released when fn returns.
    pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    return pid;
}

int ExitCode(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(SharedMemory, CreatedZeroedSharedWithAnotherProcessAndGoneAfterTheLastUser) {
    std::string name = UniqueName("shm");
    {
        auto a = SharedMemory::Open(name, 19468);
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->Created());
        EXPECT_EQ(a->Size(), 19468u);
        const auto* bytes = static_cast<const unsigned char*>(a->Data());
        EXPECT_EQ(std::count(bytes, bytes + a->Size(), 0), 19468);

        pid_t child = Fork([&] {
            auto b = SharedMemory::Open(name, 100); // an existing block keeps its own size
            if (!b || b->Created() || b->Size() != 19468)
                return 1;
            // The 8 bytes are the 7 letters and the terminating zero.
            std::memcpy(static_cast<char*>(b->Data()) + 12, "station", 8);
            b->Flush();
            return 0;
        });
        ASSERT_EQ(ExitCode(child), 0);
        EXPECT_STREQ(static_cast<const char*>(a->Data()) + 12, "station");
        EXPECT_TRUE(NameExists(name)) << "the child's close must not remove a block still in use";
    }
    EXPECT_FALSE(NameExists(name));
    auto again = SharedMemory::Open(name, 64);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Created()) << "starts afresh after every user closed it";
}

TEST(SharedMemory, RefusesBadNamesAndSizes) {
    EXPECT_FALSE(SharedMemory::Open("", 10));
    EXPECT_FALSE(SharedMemory::Open("a/b", 10));
    EXPECT_FALSE(SharedMemory::Open(std::string(201, 'x'), 10));
    EXPECT_FALSE(SharedMemory::Open(UniqueName("zero"), 0));
    EXPECT_FALSE(NamedMutex::Open("../x"));
}

TEST(NamedMutex, KillingTheHolderReleasesTheLockAndTheNextHolderIsTold) {
    std::string name = UniqueName("mutex");
    auto m = NamedMutex::Open(name);
    ASSERT_TRUE(m);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = Fork([&] {
        auto mine = NamedMutex::Open(name);
        if (!mine || mine->Lock(0xFFFFFFFFu) != LockResult::Acquired)
            return 1;
        char b = 1;
        if (write(ready[1], &b, 1) != 1)
            return 1;
        pause(); // holds the lock until killed
        return 0;
    });
    char b = 0;
    // Blocks until the child has the lock; without this the parent could take the lock first and
    // miss the timeout.
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    EXPECT_EQ(m->Lock(50), LockResult::Timeout) << "the child holds it";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Abandoned still means that the lock was taken, so it has to be unlocked like any other.
    EXPECT_EQ(m->Lock(5000), LockResult::Abandoned);
    m->Unlock();
    EXPECT_EQ(m->Lock(0), LockResult::Acquired) << "a clean release is not reported as abandoned";
    m->Unlock();
    close(ready[0]);
    close(ready[1]);
}

TEST(NamedMutex, ThreadsAndObjectsOfOneProcessExcludeEachOther) {
    std::string name = UniqueName("local");
    auto a = NamedMutex::Open(name);
    auto b = NamedMutex::Open(name);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->Lock(0), LockResult::Acquired);
    EXPECT_EQ(b->Lock(20), LockResult::Timeout) << "second object, same process";
    LockResult fromThread = LockResult::Failed;
    std::thread([&] { fromThread = a->Lock(20); }).join();
    EXPECT_EQ(fromThread, LockResult::Timeout) << "second thread, same object";
    std::thread([&] { a->Unlock(); }).join(); // not the holder: no effect
    EXPECT_EQ(b->Lock(0), LockResult::Timeout);
    // The holder now has the lock twice, so the first Unlock leaves it held and the second one
    // frees it.
    EXPECT_EQ(a->Lock(0), LockResult::Acquired) << "the holder locks again";
    a->Unlock();
    EXPECT_EQ(b->Lock(0), LockResult::Timeout) << "still held once";
    a->Unlock();
    EXPECT_EQ(b->Lock(0), LockResult::Acquired);
    b->Unlock();
}
