// Start-up against the programs users compare it with, seen from outside through the X DAMAGE
// extension on a private Xvfb without a window manager (whose frames would count as paint): the
// program ("-splash0110"; and as a user starts it, with the splash it shows first), xterm,
// qjackctl, the bare toolkit window and the bare X11 window, in interleaved rounds so that each
// round's load falls on all of them alike. For each run: the time from the fork to the first
// damage of any window of the program, to the settled paint (the last damage before a quiet
// spell), the windows it had made before its first paint, and the CPU time of all its threads
// until the end of the quiet spell. The program also marks "ready" on stderr (QHD_STARTUP_TRACE),
// which gives how long after its first paint it takes input. The program is timed as it starts
// after its first start (an unmeasured one first): with its cache files there.
// Prints medians and the ratios of the goals: first paint no later than xterm's, CPU to the
// settled window no more than qjackctl's, ready within 1 s of the first paint; and the first two
// for the start with the splash.
//
//     paint_race_bench [rounds (7)] [quiet ms (1500)]
//
// A program that is not installed (xterm and qjackctl come from scripts/setup) is left out.

#include "tests/support/xvfb.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int IgnoreXError(Display*, XErrorEvent*) {
    return 0; // windows go away while they are scanned; input-only windows take no damage
}

double Median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// User and system time of every thread of a live process, in ms (0 when it is gone).
double CpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    // The command name may hold spaces: the fields count from after its closing parenthesis.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k)
        if (k == 14 || k == 15)
            ticks += std::atof(field.c_str());
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Contestant {
    const char* name;
    std::vector<std::string> argv;
    bool traced = false; // marks its phases on stderr
    bool warmed = false; // started once unmeasured first, so that its cache files are there
};

struct Run {
    double firstMs = -1, settledMs = -1, cpuMs = 0, readyMs = -1;
    int windows = 0;
};

class Race {
public:
    explicit Race(Display* display) : display_(display) {
        int error = 0;
        damageOk_ = XDamageQueryExtension(display_, &damageEvent_, &error);
        root_ = DefaultRootWindow(display_);
        XSelectInput(display_, root_, SubstructureNotifyMask);
    }
    bool Usable() const { return damageOk_; }

    // endInOrder: the program is asked to end (SIGTERM) and given 10 s for it, rather than
    // killed, so that what it keeps for its next start is written.
    Run Time(const Contestant& c, int quietMs, int timeoutMs, bool endInOrder = false) {
        Run run;
        seen_.clear();
        Mark(root_); // what is there before the program is not its own
        XSync(display_, False);
        Drain();
        int errPipe[2] = {-1, -1};
        if (c.traced && pipe(errPipe) != 0)
            return run;
        const Clock::time_point t0 = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (const std::string& a : c.argv)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            if (c.traced) {
                setenv("QHD_STARTUP_TRACE", "1", 1);
                dup2(errPipe[1], 2);
                close(errPipe[0]);
                close(errPipe[1]);
            } else {
                dup2(null, 2);
            }
            close(null);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        if (c.traced) {
            close(errPipe[1]);
            fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
        }
        std::string stderrText;
        double last = -1;
        while (MsSince(t0) < timeoutMs) {
            if (last >= 0 && MsSince(t0) - last >= quietMs)
                break;
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, 5);
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type == CreateNotify || e.type == MapNotify || e.type == ReparentNotify) {
                    Scan(root_);
                } else if (e.type == damageEvent_ + XDamageNotify) {
                    const auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
                    XDamageSubtract(display_, d->damage, None, None);
                    last = MsSince(t0);
                    if (run.firstMs < 0) {
                        run.firstMs = last;
                        run.windows = static_cast<int>(seen_.size() - before_);
                    }
                }
            }
            // A window made and painted between two looks is found by the next scan.
            Scan(root_);
            if (c.traced)
                ReadSome(errPipe[0], &stderrText);
        }
        run.settledMs = last;
        run.cpuMs = CpuMs(pid);
        bool ended = false;
        if (endInOrder) {
            kill(pid, SIGTERM);
            const Clock::time_point asked = Clock::now();
            while (!(ended = waitpid(pid, nullptr, WNOHANG) == pid) && MsSince(asked) < 10000)
                usleep(10000);
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (c.traced) {
            ReadSome(errPipe[0], &stderrText);
            close(errPipe[0]);
            run.readyMs = ReadyMs(stderrText, t0);
        }
        // The server takes the ended program's windows down before it serves the next one.
        XSync(display_, False);
        Drain();
        return run;
    }

private:
    static void ReadSome(int fd, std::string* out) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            out->append(buffer, static_cast<size_t>(n));
    }
    // "quentaHD: phase ready US" (monotonic microseconds) as ms after t0.
    static double ReadyMs(const std::string& text, Clock::time_point t0) {
        std::istringstream lines(text);
        std::string line;
        const double t0us = std::chrono::duration<double, std::micro>(t0.time_since_epoch()).count();
        while (std::getline(lines, line)) {
            std::istringstream in(line);
            std::string who, what, name;
            double us = 0;
            if (in >> who >> what >> name >> us && who == "quentaHD:" && what == "phase" && name == "ready")
                return (us - t0us) / 1000.0;
        }
        return -1;
    }
    void Drain() {
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
        }
    }
    void Mark(Window w) {
        Window r, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(display_, w, &r, &parent, &kids, &n))
            return;
        for (unsigned k = 0; k < n; ++k) {
            seen_.insert(kids[k]);
            Mark(kids[k]);
        }
        if (kids)
            XFree(kids);
        before_ = seen_.size();
    }
    // Every window below w: children come before a creation event could be selected on them.
    void Scan(Window w) {
        Window r, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(display_, w, &r, &parent, &kids, &n))
            return;
        for (unsigned k = 0; k < n; ++k) {
            if (seen_.insert(kids[k]).second) {
                XDamageCreate(display_, kids[k], XDamageReportNonEmpty);
                XSelectInput(display_, kids[k], SubstructureNotifyMask);
            }
            Scan(kids[k]);
        }
        if (kids)
            XFree(kids);
    }

    Display* display_;
    Window root_ = 0;
    int damageEvent_ = 0;
    bool damageOk_ = false;
    std::set<Window> seen_;
    size_t before_ = 0;
};

bool Installed(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0;
    return testwin::RunTool({"sh", "-c", "command -v " + program + " >/dev/null"}) == 0;
}

} // namespace

int main(int argc, char** argv) {
    // scripts/bench hands every benchmark the same options: only numbers are this program's.
    auto number = [&](int i, int fallback, int least) {
        return argc > i && std::isdigit(static_cast<unsigned char>(argv[i][0]))
                   ? std::max(least, std::atoi(argv[i]))
                   : fallback;
    };
    const int rounds = number(1, 7, 1);
    const int quietMs = number(2, 1500, 100);
    constexpr int kTimeoutMs = 30000;

    testwin::Xvfb xvfb;
    if (!xvfb.Start()) {
        std::fprintf(stderr, "Xvfb could not start\n");
        return 1;
    }
    XSetErrorHandler(&IgnoreXError);
    Display* display = XOpenDisplay(xvfb.Display().c_str());
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    Race race(display);
    if (!race.Usable()) {
        std::fprintf(stderr, "the server has no DAMAGE extension\n");
        return 1;
    }
    // Settings of every contestant in a scratch place.
    const std::string scratch = "/tmp/qhd-paint-race-" + std::to_string(getpid());
    setenv("HOME", scratch.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (scratch + "/cache").c_str(), 1);

    // In the order they run, round after round. The program's two starts are kept apart: a start
    // right after another start of the same program reached its first paint ~20% sooner than one
    // after another contestant, and no user starts it so.
    std::vector<Contestant> all = {
        {"program", {std::string(QHD_BIN_DIR) + "/quentaHD", "-splash0110"}, true, true},
        {"xterm", {"xterm"}},
        {"program, splash first", {std::string(QHD_BIN_DIR) + "/quentaHD"}, false, true},
        {"qjackctl", {"qjackctl"}},
        {"bare toolkit window", {std::string(QHD_BENCH_DIR) + "/bare_toolkit_window"}},
        {"bare X11 window", {std::string(QHD_BENCH_DIR) + "/bare_x11_window"}},
    };
    std::vector<Contestant> racing;
    for (const Contestant& c : all) {
        if (Installed(c.argv[0]))
            racing.push_back(c);
        else
            std::printf("%s not found: left out (xterm and qjackctl come from scripts/setup)\n", c.name);
    }
    std::vector<std::vector<Run>> runs(racing.size());
    for (const Contestant& c : racing)
        if (c.warmed)
            race.Time(c, quietMs, kTimeoutMs, true);
    // Unmeasured too, so that the first start measured follows what every later one follows.
    if (!racing.empty())
        race.Time(racing.back(), quietMs, kTimeoutMs);
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < racing.size(); ++i) {
            const Run r = race.Time(racing[i], quietMs, kTimeoutMs);
            if (r.firstMs < 0)
                std::printf("round %d: %s painted nothing within %d s\n", round + 1, racing[i].name,
                            kTimeoutMs / 1000);
            else
                runs[i].push_back(r);
        }
    }
    XCloseDisplay(display);
    testwin::RunTool({"rm", "-rf", scratch});

    auto median = [&](size_t i, double Run::*field) {
        std::vector<double> v;
        for (const Run& r : runs[i])
            if (r.*field >= 0)
                v.push_back(r.*field);
        return Median(v);
    };
    auto find = [&](const char* name) -> int {
        for (size_t i = 0; i < racing.size(); ++i)
            if (std::strcmp(racing[i].name, name) == 0 && !runs[i].empty())
                return static_cast<int>(i);
        return -1;
    };
    std::printf("medians of %d interleaved rounds, quiet spell %d ms:\n", rounds, quietMs);
    std::printf("%-22s %12s %12s %10s %14s\n", "", "first paint", "settled", "windows", "CPU to settled");
    for (size_t i = 0; i < racing.size(); ++i) {
        std::vector<double> windows;
        for (const Run& r : runs[i])
            windows.push_back(r.windows);
        std::printf("%-22s %9.0f ms %9.0f ms %10.0f %11.0f ms\n", racing[i].name, median(i, &Run::firstMs),
                    median(i, &Run::settledMs), Median(windows), median(i, &Run::cpuMs));
    }
    const int program = find("program"), xterm = find("xterm"), qjackctl = find("qjackctl");
    if (program >= 0 && xterm >= 0)
        std::printf("first paint, program / xterm: %.2f (goal: <= 1)\n",
                    median(static_cast<size_t>(program), &Run::firstMs) /
                        median(static_cast<size_t>(xterm), &Run::firstMs));
    if (program >= 0 && qjackctl >= 0)
        std::printf("CPU to settled, program / qjackctl: %.2f (goal: <= 1)\n",
                    median(static_cast<size_t>(program), &Run::cpuMs) /
                        median(static_cast<size_t>(qjackctl), &Run::cpuMs));
    // The window a user sees first when starting the program without a choice.
    if (const int splash = find("program, splash first"); splash >= 0 && xterm >= 0 && qjackctl >= 0)
        std::printf("splash first: first paint / xterm's %.2f, CPU to settled / qjackctl's %.2f\n",
                    median(static_cast<size_t>(splash), &Run::firstMs) /
                        median(static_cast<size_t>(xterm), &Run::firstMs),
                    median(static_cast<size_t>(splash), &Run::cpuMs) /
                        median(static_cast<size_t>(qjackctl), &Run::cpuMs));
    if (program >= 0) {
        std::vector<double> after;
        for (const Run& r : runs[static_cast<size_t>(program)])
            if (r.readyMs >= 0)
                after.push_back(r.readyMs - r.firstMs);
        std::printf(
            "program ready after its first paint: %.0f ms (goal: < 1000 ms; %zu of %zu runs marked it)\n",
            Median(after), after.size(), runs[static_cast<size_t>(program)].size());
        for (const char* other : {"bare toolkit window", "bare X11 window"})
            if (const int o = find(other); o >= 0)
                std::printf("first paint, program / %s: %.2f\n", other,
                            median(static_cast<size_t>(program), &Run::firstMs) /
                                median(static_cast<size_t>(o), &Run::firstMs));
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average at the end: %.1f (%ld cores)\n", load[0], sysconf(_SC_NPROCESSORS_ONLN));
    return 0;
}
