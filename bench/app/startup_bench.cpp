// Time from process start to the first painted main window, for the program (started at
// once offline with "-splash0"), for a bare X11 program that only opens a window and paints it
// once, and for the same window painted through Cairo, Pango and fontconfig as the program
// paints (what those libraries alone cost), all on a private Xvfb. A window counts as painted when the server
// holds a non-black pixel in it. The program also reports its start-up phases on stderr (QHD_STARTUP_TRACE):
// the run goes on to its "ready" mark (engine started, devices chosen). The summary gives medians: first
// paint of the program and the bare program and their ratio (goal: at most 5), the toolkit window's first
// paint, the program's time before main, the program's ready time (goal: under 1 s), when each phase ended,
// the CPU time each used and the load average, since on a shared machine the times follow the load.
// QHD_STARTUP_BASELINE may name the program folder of another build (an earlier commit): its program is then
// timed in the same run, under the same load, for a before-and-after comparison.

#include "tests/support/xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

testwin::Xvfb* g_xvfb = nullptr;
Display* g_display = nullptr;
// Runs by slot: [0] the program, [1] the bare program, [2] the baseline, [3] the toolkit window.
constexpr int kSlots = 4;
bool Traced(int slot) {
    return slot == 0 || slot == 2;
}
// First paint of each run, in seconds.
std::vector<double> g_paint[kSlots];
// CPU seconds each run used (user and system) until it was ended: the program runs to its ready
// mark, the bare programs to their paint. Less bent by other work on the machine than the times.
std::vector<double> g_cpu[kSlots];
// The ready time of the program [0] and of the baseline [2], seconds after the fork.
std::vector<double> g_ready[kSlots];
int g_notReady[kSlots] = {};
// Phase ends of the program [0] and of the baseline [2].
std::map<std::string, std::vector<double>> g_phases[kSlots];
std::vector<std::string> g_phaseOrder[kSlots];

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double MonotonicSeconds(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// Reads what the child wrote on its stderr so far; notes each "quentaHD: phase NAME US" line
// (a name seen again in the same run gets a count) relative to the fork. True once "ready" came.
struct PhaseReader {
    int fd = -1;
    double forkAt = 0;
    std::string pending;
    std::map<std::string, int> seen;
    std::vector<std::pair<std::string, double>> phases;
    bool ready = false;

    void Poll() {
        char buffer[4096];
        ssize_t n;
        while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0)
            pending.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            std::istringstream in(line);
            std::string who, what, name;
            long long us = 0;
            if (!(in >> who >> what >> name >> us) || who != "quentaHD:" || what != "phase")
                continue;
            if (const int count = seen[name]++; count > 0)
                name.append("#").append(std::to_string(count + 1));
            phases.emplace_back(name, static_cast<double>(us) / 1e6 - forkAt);
            if (name == "ready")
                ready = true;
        }
    }
};

Window FindTopLevel(const char* className) {
    Window root = DefaultRootWindow(g_display), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(g_display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XClassHint hint{};
        if (!XGetClassHint(g_display, children[i], &hint))
            continue;
        if (hint.res_class && std::string(hint.res_class) == className) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(g_display, children[i], &a) && a.map_state == IsViewable)
                found = children[i];
        }
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    if (children)
        XFree(children);
    return found;
}

bool Painted(Window window, int x, int y) {
    XImage* image = XGetImage(g_display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return (pixel & 0xFFFFFF) != 0;
}

// Seconds from fork to the first painted pixel of the window, -1 on a time-out. With a
// reader, the child's stderr goes to it and the run waits for the child's "ready" mark.
double TimeToFirstPaint(const std::vector<std::string>& args, const char* className, PhaseReader* phases,
                        double* cpuSeconds) {
    int pipeFds[2] = {-1, -1};
    if (phases && pipe(pipeFds) != 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (phases) {
            setenv("QHD_STARTUP_TRACE", "1", 1);
            dup2(pipeFds[1], 2);
            close(pipeFds[0]);
            close(pipeFds[1]);
        } else {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            close(null);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (phases) {
        close(pipeFds[1]);
        fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        phases->fd = pipeFds[0];
        phases->forkAt = MonotonicSeconds(start);
    }
    double seconds = -1;
    const auto limit = std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() - start < limit) {
        const Window w = FindTopLevel(className);
        // A point inside the menu bar of the program, anywhere for the bare window.
        if (w && Painted(w, 510, 16)) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        if (phases)
            phases->Poll();
        usleep(500);
    }
    // Ready comes well within a second; an engine whose start never ends is not waited for long.
    const auto readyLimit = std::chrono::seconds(10);
    while (phases && seconds >= 0 && !phases->ready &&
           std::chrono::steady_clock::now() - start < readyLimit) {
        phases->Poll();
        usleep(500);
    }
    kill(pid, SIGKILL);
    rusage usage{};
    wait4(pid, nullptr, 0, &usage);
    // The server frees what the ended program had before it answers the next one: the next run
    // would open its display behind that clean-up.
    const auto goneLimit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (FindTopLevel(className) && std::chrono::steady_clock::now() < goneLimit)
        usleep(500);
    *cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (phases) {
        phases->Poll();
        close(phases->fd);
        phases->fd = -1;
    }
    return seconds;
}

void Run(benchmark::State& state, const std::vector<std::string>& args, const char* className, int slot) {
    if (!g_display) {
        state.SkipWithError("Xvfb could not start");
        return;
    }
    for (auto _ : state) {
        PhaseReader reader;
        double cpu = 0;
        const double s = TimeToFirstPaint(args, className, Traced(slot) ? &reader : nullptr, &cpu);
        if (s < 0) {
            state.SkipWithError("no painted window within 20 s");
            return;
        }
        if (Traced(slot) && !reader.ready)
            ++g_notReady[slot];
        state.SetIterationTime(s);
        g_paint[slot].push_back(s);
        g_cpu[slot].push_back(cpu);
        for (const auto& [name, at] : reader.phases) {
            if (name == "ready")
                g_ready[slot].push_back(at);
            if (!Traced(slot))
                continue;
            if (!g_phases[slot].count(name))
                g_phaseOrder[slot].push_back(name);
            g_phases[slot][name].push_back(at);
        }
    }
}

void BM_ProgramFirstPaint(benchmark::State& state) {
    Run(state, {std::string(QHD_BIN_DIR) + "/quentaHD", "-splash0"}, "QUENTAHD", 0);
}
void BM_BareX11FirstPaint(benchmark::State& state) {
    Run(state, {std::string(QHD_BENCH_DIR) + "/bare_x11_window"}, "BARE_WINDOW", 1);
}
void BM_BareToolkitFirstPaint(benchmark::State& state) {
    Run(state, {std::string(QHD_BENCH_DIR) + "/bare_toolkit_window"}, "BARE_TOOLKIT_WINDOW", 3);
}

void BM_BaselineFirstPaint(benchmark::State& state, const std::string& folder) {
    Run(state, {folder + "/quentaHD", "-splash0"}, "QUENTAHD", 2);
}

BENCHMARK(BM_BareX11FirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareToolkitFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ProgramFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    testwin::Xvfb xvfb;
    if (xvfb.Start()) {
        g_xvfb = &xvfb;
        XSetErrorHandler(&IgnoreXError);
        g_display = XOpenDisplay(xvfb.Display().c_str());
    }
    // The program's packs and settings: its own folder; settings in a scratch place.
    const std::string scratch = "/tmp/qhd-startup-bench";
    setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
    const char* baseline = std::getenv("QHD_STARTUP_BASELINE");
    if (baseline && *baseline)
        benchmark::RegisterBenchmark("BM_BaselineFirstPaint", BM_BaselineFirstPaint, std::string(baseline))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double program = Median(g_paint[0]), bare = Median(g_paint[1]);
    if (program > 0 && bare > 0) {
        std::printf("start to first paint (median): program %.0f ms, bare X11 program %.0f ms, ratio %.2f "
                    "(goal: ratio <= 5)\n",
                    program * 1000, bare * 1000, program / bare);
        if (!g_paint[3].empty())
            std::printf(
                "floor of the painting libraries (median): the bare window painted through Cairo and Pango "
                "%.0f ms (%.2f times the bare X11 program)\n",
                Median(g_paint[3]) * 1000, Median(g_paint[3]) / bare);
        if (!g_ready[0].empty())
            std::printf("start to ready (median): %.0f ms (goal: < 1000 ms)\n", Median(g_ready[0]) * 1000);
        if (!g_paint[2].empty())
            std::printf("baseline %s (median): first paint %.0f ms (ratio %.2f), ready %.0f ms, CPU to ready "
                        "%.0f ms\n",
                        baseline, Median(g_paint[2]) * 1000, Median(g_paint[2]) / bare,
                        Median(g_ready[2]) * 1000, Median(g_cpu[2]) * 1000);
        std::printf("CPU used (median): program to ready %.0f ms, bare X11 program to paint %.0f ms, toolkit "
                    "window to paint %.0f ms\n",
                    Median(g_cpu[0]) * 1000, Median(g_cpu[1]) * 1000, Median(g_cpu[3]) * 1000);
        double load[3] = {0, 0, 0};
        if (getloadavg(load, 3) == 3)
            std::printf("load average at the end: %.1f (%ld cores)\n", load[0],
                        sysconf(_SC_NPROCESSORS_ONLN));
        for (int slot : {0, 2})
            if (g_notReady[slot])
                std::printf("%s not ready within 10 s in %d of %zu runs (the engine's start did not end)\n",
                            slot ? "baseline" : "program", g_notReady[slot], g_paint[slot].size());
        for (int slot : {0, 2}) {
            if (g_phaseOrder[slot].empty())
                continue;
            std::printf("%sphases (median end after the fork, ms):", slot ? "baseline " : "");
            for (const std::string& name : g_phaseOrder[slot])
                std::printf(" %s %.0f", name.c_str(), Median(g_phases[slot][name]) * 1000);
            std::printf("\n");
        }
        // The "main" mark comes first thing in main: what lies before it is exec, the dynamic
        // loader and the libraries' own set-up, out of reach of the program's code.
        if (const auto main = g_phases[0].find("main"); main != g_phases[0].end())
            std::printf(
                "before main (exec, loader, library set-up; median): %.1f ms of the program's %.0f ms "
                "to first paint\n",
                Median(main->second) * 1000, program * 1000);
    }
    if (g_display)
        XCloseDisplay(g_display);
    return 0;
}
