// Post-to-dispatch latency and throughput of the window message queues, on one thread and
// across threads, each against a bare mutex + condition-variable queue as the reference.
// Counters: msgs_per_s / median_us for our queues, ref_* for the reference, ratio = ours
// divided by the reference (throughput) or the reference divided by ours (latency), so
// 1.0 means as fast as the bare queue and smaller is slower.

#include "platform/window/window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using namespace plat;
using Clock = std::chrono::steady_clock;

namespace {

// BenchProc counts and times only this message; whatever else reaches the window goes to
// DefWindowProc and leaves the figures alone.
constexpr uint32_t kMsg = wm::App + 1;
constexpr uint32_t kStop = wm::App + 2;

// The cross-thread latency loop compares this with an earlier reading to learn that its message
// has been handled.
std::atomic<uint64_t> g_dispatched{0};
// Null switches recording off. It points at a vector local to the running benchmark, so it has to
// be cleared before that function returns.
std::vector<double>* g_latencies = nullptr; // filled by the procedure on the owner thread

// The steady clock is shared by all threads and does not step back, so a time taken by the posting
// thread can be subtracted from one taken by the owner.
int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

LResult BenchProc(Hwnd h, uint32_t msg, WParam w, LParam l) {
    if (msg == kMsg) {
        g_dispatched.fetch_add(1, std::memory_order_relaxed);
        if (g_latencies && l != 0)
            g_latencies->push_back(static_cast<double>(NowNs() - l) / 1000.0);
        return 0;
    }
    return DefWindowProc(h, msg, w, l);
}

Hwnd BenchWindow() {
    // The static initialiser registers the class on the first call only, since every benchmark
    // comes through here for a window of its own, which it destroys at its end.
    static bool registered = [] {
        WindowClass c;
        c.name = "bench.queue";
        c.proc = BenchProc;
        return RegisterClass(c);
    }();
    (void)registered;
    return CreateWindowEx(0, "bench.queue", "", 0, 0, 0, 0, 0, kHwndMessage, 0, nullptr);
}

// The reference: the least a cross-thread queue can do.
struct RefQueue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<Msg> q;
    void Post(const Msg& msg) {
        {
            std::lock_guard<std::mutex> lock(m);
            q.push_back(msg);
        }
        // Notifying after the lock is released spares the woken thread from blocking at once on a
        // mutex the poster still holds.
        cv.notify_one();
    }
    // Never waits: on an empty queue it returns false and leaves *out as it was.
    bool TryGet(Msg* out) {
        std::lock_guard<std::mutex> lock(m);
        if (q.empty())
            return false;
        *out = q.front();
        q.pop_front();
        return true;
    }
    Msg Get() {
        std::unique_lock<std::mutex> lock(m);
        // The predicate covers spurious wake-ups and also a message posted before the wait began,
        // whose notification nobody was there to receive.
        cv.wait(lock, [&] { return !q.empty(); });
        Msg out = q.front();
        q.pop_front();
        return out;
    }
};

using DispatchFn = LResult (*)(Hwnd, uint32_t, WParam, LParam);
DispatchFn g_refDispatch = BenchProc; // through a pointer, as a window procedure is called

// Reorders v, which the callers no longer need in order. An even count gives the upper of the two
// middle values: of 1, 2, 3, 4 it returns 3. Empty input gives 0, which the latency benchmarks
// check for before dividing.
double Median(std::vector<double>& v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// ---- one thread: post, then peek and dispatch ----

double RefSameThread(int64_t n) {
    RefQueue rq;
    Msg m;
    auto t0 = Clock::now();
    for (int64_t i = 0; i < n; ++i) {
        rq.Post(Msg{1, kMsg, 0, 0, 0, {}});
        rq.TryGet(&m);
        g_refDispatch(m.hwnd, m.message, m.wParam, m.lParam);
    }
    return static_cast<double>(n) / SecondsSince(t0);
}

void BM_PostDispatch_OneThread(benchmark::State& state) {
    Hwnd h = BenchWindow();
    Msg m;
    int64_t n = 0;
    auto t0 = Clock::now();
    for (auto _ : state) {
        PostMessage(h, kMsg, 0, 0);
        PeekMessage(&m);
        DispatchMessage(&m);
        ++n;
    }
    // The clock is read here, before the reference runs, so its time stays out of our figure.
    double ours = static_cast<double>(n) / SecondsSince(t0);
    double ref = RefSameThread(n);
    state.counters["msgs_per_s"] = ours;
    state.counters["ref_msgs_per_s"] = ref;
    state.counters["ratio"] = ours / ref;
    DestroyWindow(h);
}
BENCHMARK(BM_PostDispatch_OneThread);

// ---- across threads: a producer floods, the owner thread drains ----

double RefCrossThread(int64_t n) {
    RefQueue rq;
    auto t0 = Clock::now();
    std::thread producer([&] {
        for (int64_t i = 0; i < n; ++i)
            rq.Post(Msg{1, kMsg, 0, 0, 0, {}});
    });
    // The consumer takes exactly as many messages as the producer posts, so no end marker is
    // needed and the join finds the queue drained.
    for (int64_t i = 0; i < n; ++i) {
        Msg m = rq.Get();
        g_refDispatch(m.hwnd, m.message, m.wParam, m.lParam);
    }
    producer.join();
    return static_cast<double>(n) / SecondsSince(t0);
}

void BM_PostDispatch_AcrossThreads(benchmark::State& state) {
    // Each batch starts and joins a thread inside the timed span; 10000 messages spread that cost
    // thin.
    const int64_t batch = 10000;
    Hwnd h = BenchWindow();
    double seconds = 0;
    int64_t total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::thread producer([h, batch] {
            for (int64_t i = 0; i < batch; ++i)
                PostMessage(h, kMsg, 0, 0);
        });
        Msg m;
        for (int64_t got = 0; got < batch;) {
            if (GetMessage(&m) <= 0)
                break;
            DispatchMessage(&m);
            // Adds 1 for kMsg and 0 for anything else, so an unrelated message is dispatched
            // without ending the batch short of its own posts.
            got += m.message == kMsg;
        }
        producer.join();
        seconds += SecondsSince(t0);
        total += batch;
    }
    double ours = static_cast<double>(total) / seconds;
    double ref = RefCrossThread(total);
    state.counters["msgs_per_s"] = ours;
    state.counters["ref_msgs_per_s"] = ref;
    state.counters["ratio"] = ours / ref;
    DestroyWindow(h);
}
// Wall time is used because the work is shared with the producer thread, and the owner may sleep
// in GetMessage.
BENCHMARK(BM_PostDispatch_AcrossThreads)->UseRealTime();

// ---- latency: one message at a time, from post on one thread to dispatch on the owner ----

double RefLatency(int n) {
    RefQueue rq;
    std::vector<double> lat;
    // Starts true so that the first post goes out without waiting; from then on at most one
    // message is in flight, and queueing behind others never enters the latency.
    std::atomic<bool> handled{true};
    std::thread producer([&] {
        for (int i = 0; i < n; ++i) {
            while (!handled.load(std::memory_order_acquire))
                std::this_thread::yield();
            // Must come before Post. Cleared afterwards, it could overwrite the consumer's true
            // for this very message, and the producer would then spin forever.
            handled.store(false, std::memory_order_relaxed);
            rq.Post(Msg{1, kMsg, 0, NowNs(), 0, {}});
        }
    });
    for (int i = 0; i < n; ++i) {
        Msg m = rq.Get();
        lat.push_back(static_cast<double>(NowNs() - m.lParam) / 1000.0);
        handled.store(true, std::memory_order_release);
    }
    producer.join();
    return Median(lat);
}

void BM_PostToDispatchLatency_AcrossThreads(benchmark::State& state) {
    Hwnd h = BenchWindow();
    std::vector<double> lat;
    g_latencies = &lat;
    for (auto _ : state) {
        uint64_t before = g_dispatched.load();
        std::thread producer([h] { PostMessage(h, kMsg, 0, NowNs()); });
        Msg m;
        // The counter is tested first: once the message has been dispatched, another GetMessage
        // would block with nothing left to arrive.
        while (g_dispatched.load() == before && GetMessage(&m) > 0)
            DispatchMessage(&m);
        producer.join();
    }
    g_latencies = nullptr;
    double ours = Median(lat);
    double ref = RefLatency(static_cast<int>(std::min<size_t>(lat.size(), 20000)));
    state.counters["median_us"] = ours;
    state.counters["ref_median_us"] = ref;
    // Latency is better when smaller, so the division is turned round: 2 microseconds for the
    // reference against 4 for ours gives 0.5.
    state.counters["ratio"] = ours > 0 ? ref / ours : 0;
    DestroyWindow(h);
}
BENCHMARK(BM_PostToDispatchLatency_AcrossThreads)->UseRealTime()->Iterations(5000);

void BM_PostToDispatchLatency_OneThread(benchmark::State& state) {
    Hwnd h = BenchWindow();
    std::vector<double> lat;
    g_latencies = &lat;
    Msg m;
    for (auto _ : state) {
        PostMessage(h, kMsg, 0, NowNs());
        PeekMessage(&m);
        DispatchMessage(&m);
    }
    g_latencies = nullptr;
    // Reference: the same through the bare queue.
    RefQueue rq;
    std::vector<double> ref;
    // Repeats the measured sample count up to 200000, which bounds the extra time and memory when
    // the library chooses a very large iteration count.
    for (size_t i = 0; i < std::min<size_t>(lat.size(), 200000); ++i) {
        rq.Post(Msg{1, kMsg, 0, NowNs(), 0, {}});
        rq.TryGet(&m);
        ref.push_back(static_cast<double>(NowNs() - m.lParam) / 1000.0);
    }
    double ours = Median(lat);
    double r = Median(ref);
    state.counters["median_us"] = ours;
    state.counters["ref_median_us"] = r;
    state.counters["ratio"] = ours > 0 ? r / ours : 0;
    DestroyWindow(h);
}
BENCHMARK(BM_PostToDispatchLatency_OneThread);

} // namespace

BENCHMARK_MAIN();
