// Time from process start to the first painted main window, for the program (started at
// once offline with "-splash0") and for a bare X11 program that only opens a window and
// paints it once, both on a private Xvfb. A window counts as painted when the server holds
// a non-black pixel in it. The summary line gives the ratio of the means (goal: the
// program under 1 s and at most 5 times the bare program).

#include "tests/support/xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

testwin::Xvfb* g_xvfb = nullptr;
Display* g_display = nullptr;
double g_mean[2] = {0, 0};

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

// Seconds from fork to the first painted pixel of the window, -1 on a time-out.
double TimeToFirstPaint(const std::vector<std::string>& args, const char* className) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
        execv(argv[0], argv.data());
        _exit(127);
    }
    double seconds = -1;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        const Window w = FindTopLevel(className);
        // A point inside the menu bar of the program, anywhere for the bare window.
        if (w && Painted(w, 510, 16)) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        usleep(500);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return seconds;
}

void Run(benchmark::State& state, const std::vector<std::string>& args, const char* className, int slot) {
    if (!g_display) {
        state.SkipWithError("Xvfb could not start");
        return;
    }
    double sum = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const double s = TimeToFirstPaint(args, className);
        if (s < 0) {
            state.SkipWithError("no painted window within 20 s");
            return;
        }
        state.SetIterationTime(s);
        sum += s;
        ++n;
    }
    g_mean[slot] = n ? sum / static_cast<double>(n) : 0;
}

void BM_ProgramFirstPaint(benchmark::State& state) {
    Run(state, {std::string(QHD_BIN_DIR) + "/quentaHD", "-splash0"}, "QUENTAHD", 0);
}
void BM_BareX11FirstPaint(benchmark::State& state) {
    Run(state, {std::string(QHD_BENCH_DIR) + "/bare_x11_window"}, "BARE_WINDOW", 1);
}

BENCHMARK(BM_BareX11FirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_mean[0] > 0 && g_mean[1] > 0)
        std::printf(
            "start to first paint: program %.0f ms, bare X11 program %.0f ms, ratio %.2f (goal: < 1000 ms, "
            "ratio <= 5)\n",
            g_mean[0] * 1000, g_mean[1] * 1000, g_mean[0] / g_mean[1]);
    if (g_display)
        XCloseDisplay(g_display);
    return 0;
}
