// Dispatching 100 000 commands through the host's command hub to views of one frame, against
// a plain loop that does the same work without the toolkit (find the views with the id and
// type in a list, hand each the state). Counters: commands_per_s for the hub, ref_per_s for
// the plain loop, ratio = hub / plain (1.0 is as fast as the plain loop, smaller is slower).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/host/main_view.h"
#include "toolkit/views/base_object.h"

using namespace toolkit;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCommands = 100000;
constexpr int kViews = 50;

class StateView : public BaseObject {
public:
    using BaseObject::BaseObject;
    static ObjectsWnd* Create(ImageCache* cache, MainView* host, ObjectsWnd* parent,
                              const GuiElement& element) {
        return new StateView(cache, host, element.id, parent, element);
    }
    void Command(const GuiCommand* cmd) override {
        if (cmd->code == GUI_SET_STATE && cmd->size == 4) {
            std::memcpy(&value, cmd->data, 4);
            return;
        }
        BaseObject::Command(cmd);
    }
    int32_t value = 0;
};

// The plain loop's view: the same id, type and state.
struct PlainView {
    int32_t id;
    int32_t type;
    int32_t value;
};

std::string Description() {
    std::string xml =
        R"(<quentaHD Size="1020,600"><Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="1020" bPxPos="600">)";
    for (int i = 0; i < kViews; ++i)
        xml += "<multistate ID=\"" + std::to_string(100 + i) + "\" lPxPos=\"" + std::to_string(i * 20) +
               "\" tPxPos=\"0\" rPxPos=\"" + std::to_string(i * 20 + 18) + "\" bPxPos=\"20\" NState=\"4\"/>";
    return xml + "</Interface></quentaHD>";
}

void BM_CommandHub(benchmark::State& state) {
    RegisterViewClass(kElementMultiState, &StateView::Create);
    plat::WindowClass cls;
    cls.name = "bench.main";
    cls.proc = &plat::DefWindowProc;
    plat::RegisterClass(cls);
    plat::Hwnd main =
        plat::CreateWindowEx(0, "bench.main", "", plat::ws::Visible, 0, 0, 1020, 600, 0, 0, nullptr);
    MainViewOptions options;
    options.readDescription = false;
    auto host = std::make_unique<MainView>(main, options);
    std::string xml = Description();
    host->LoadDescription(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0);

    std::vector<PlainView> plain;
    for (int i = 0; i < kViews; ++i)
        plain.push_back(PlainView{100 + i, kElementMultiState, 0});

    double hubSeconds = 0, plainSeconds = 0;
    int64_t sink = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kCommands; ++i) {
            int32_t v = i & 3;
            host->SendCommand(100 + (i % kViews), kElementMultiState, GUI_SET_STATE, &v, 4);
        }
        auto t1 = Clock::now();
        for (int i = 0; i < kCommands; ++i) {
            int32_t v = i & 3;
            int32_t id = 100 + (i % kViews);
            for (PlainView& p : plain)
                if (p.id == id && p.type == kElementMultiState)
                    p.value = v;
        }
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
        sink += plain[7].value;
        hubSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(sink);
    double n = static_cast<double>(state.iterations()) * kCommands;
    state.counters["commands_per_s"] = n / hubSeconds;
    state.counters["ref_per_s"] = n / plainSeconds;
    state.counters["ratio"] = plainSeconds / hubSeconds;
    host.reset();
    plat::DestroyWindow(main);
    RegisterViewClass(kElementMultiState, nullptr);
}

} // namespace

BENCHMARK(BM_CommandHub)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
