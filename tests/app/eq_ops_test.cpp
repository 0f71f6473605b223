// The EQ editor's operations: the neighbour clamp on a control-points view, the all-pass
// band shading on the frequency grid, and automatic EQ results written into the EQ shown,
// with recording EQ panels.
#include "tests/app/app_fixture.h"

#include "toolkit/controllers/ctrl_points_ctrl.h"

#include <cmath>
#include <cstring>
#include <set>

using namespace apptest;

namespace {

// One call of an EQ panel: kind, band, enabled, type and the values given (NaN: not given).
struct Call {
    std::string kind;
    int band = 0;
    int enabled = 0;
    int type = 0;
    double f = NAN, g = NAN, q = NAN;
    bool operator==(const Call& o) const {
        auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        return kind == o.kind && band == o.band && enabled == o.enabled && type == o.type && same(f, o.f) &&
               same(g, o.g) && same(q, o.q);
    }
};

std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << c.kind << "(" << c.band << ", " << c.enabled << ", " << c.type << ", " << c.f << ", " << c.g
              << ", " << c.q << ")";
}

class RecordingEq : public toolkit::InterfaceCtrl, public app::EqPanelService {
public:
    RecordingEq(toolkit::MainView* host, int32_t id) : InterfaceCtrl(host, id, nullptr) {}
    void ApplyBandEdit(int band, double f, double g, double q, int send) override {
        calls.push_back({"edit", band, send, 0, f, g, q});
    }
    void SetGraphicBandGain(int band, double gain) override {
        calls.push_back({"graphic", band, 0, 0, NAN, gain});
    }
    void SetParametricBand(int section, int enabled, int type, const double* f, const double* g,
                           const double* q) override {
        calls.push_back({"section", section, enabled, type, f ? *f : NAN, g ? *g : NAN, q ? *q : NAN});
    }
    std::vector<Call> calls;
};

toolkit::InterfaceCtrl* MakeEq(app::Quenta2App* a, const app::PanelEntry& entry) {
    return new RecordingEq(a, entry.id);
}

const app::AppFactories& EqFactories() {
    static const app::AppFactories factories = [] {
        app::AppFactories f;
        f.panels[app::kEqMain] = &MakeEq;
        f.panels[app::kEqEditor] = &MakeEq;
        return f;
    }();
    return factories;
}

class EqApp : public RecordingApp {
public:
    using RecordingApp::RecordingApp;
    int RequestEqLink(InputChannelEq* position, int memory, int state, int ask) override {
        links.push_back({position ? position->positionIndex : -1, memory, state, ask});
        return 0;
    }
    void RedrawEqCurves() override { events.push_back({"redrawCurves"}); }
    std::vector<std::array<int, 4>> links;
};

const char* kPoints = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300">
    <CtrlPoints ID="11" lPxPos="50" tPxPos="50" rPxPos="350" bPxPos="250" PointsNum="6" MarkerSize="10,10"
        RangeXY="20,20000,-20,20" LogAxisX="1"/>
  </Interface>
</quentaHD>)";

class EqOps : public ::testing::Test {
protected:
    void SetUp() override {
        mainWindow = MakeMainWindow();
        application = std::make_unique<EqApp>(mainWindow, Options(home, &EqFactories()));
        ASSERT_EQ(application->StartupResult(), 0);
        application->SetSwMode(1);
        int roles[4] = {16};
        model().outputs[0]->AssignSpeaker(-1, 0, 64, 16, roles, 1, 0);
        model().SelectOnlyOutput(model().outputs[0]->speakerCode);
        model().SetCurrentOutput(model().outputs[0]->speakerCode);
    }
    void TearDown() override {
        application.reset();
        plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
    }
    SetupModel& model() { return *application->GetModel(); }
    RecordingEq& Editor() { return *dynamic_cast<RecordingEq*>(application->Panel(app::kEqEditor)); }
    RecordingEq& MainEq() { return *dynamic_cast<RecordingEq*>(application->Panel(app::kEqMain)); }

    ScopedHome home;
    plat::RecordingMessageBoxes boxes;
    plat::Hwnd mainWindow = 0;
    std::unique_ptr<EqApp> application;
};

TEST_F(EqOps, NeighbourClampTakesTheNearestShownPoints) {
    ASSERT_EQ(
        application->LoadDescription(reinterpret_cast<const uint8_t*>(kPoints), std::strlen(kPoints), 0), 0);
    toolkit::CtrlPointsCtrl points(application.get(), 11, application->FindElement(11));
    ASSERT_EQ(points.GetPointCount(), 6);
    struct Case {
        std::set<int> hidden;
        int index, offset;
        double value, expected;
    };
    // Points 0..5 at 50, 100, 200, 300, 400, 500 Hz; the bands start at offset 1.
    const std::vector<Case> cases = {
        {{3}, 3, 1, 150, 200},      // below: the hidden neighbour is passed over
        {{3}, 3, 1, 600, 500},      // above
        {{3}, 3, 1, 450, 450},      // between: unchanged
        {{}, 0, 1, 50, 50},         // the first band has no lower neighbour
        {{}, 0, 1, 250, 200},       // but an upper one
        {{}, 4, 1, 900, 900},       // the last point has no upper neighbour
        {{}, 4, 1, 300, 400},       //
        {{1, 2, 3}, 3, 1, 50, 100}, // none shown below: point `offset` bounds it
        {{4, 5}, 2, 1, 900, 500},   // none shown above: the last point bounds it
    };
    const double xs[6] = {50, 100, 200, 300, 400, 500};
    for (const Case& c : cases) {
        for (int i = 0; i < 6; ++i) {
            points.SetPoint(i, xs[i], 0);
            points.ShowPoint(i, c.hidden.count(i) ? 0 : 1);
        }
        double value = c.value;
        application->ClampBetweenNeighbours(&points, 6, c.index, c.offset, &value);
        EXPECT_DOUBLE_EQ(value, c.expected) << "index " << c.index << ", value " << c.value;
    }
}

TEST_F(EqOps, AllPassShadeCoversTheBandAroundTheCentre) {
    dsp::LogFrequencyGrid grid;
    ASSERT_EQ(dsp::InitLogFrequencyGrid(&grid, 32768, 400, 19.0, 21000.0), 1);
    std::vector<double> work(32768), out(32768, 7.0);
    SectionRecord section;
    section.Set(5, 1, 1000.0, 0.0, 90.0, 3.0, 1.0); // first order: Q is taken as 2/3
    application->PlotBandShade(nullptr, 3, 0, &section, nullptr, 1, work.data(), out.data(), 32768, grid,
                               0xFF0000FF, 0xFF00FF00);
    // bw = 1500 Hz: the band runs from 500 to 2000 Hz, bins floor(500 N/96000) .. ceil(2000 N/96000).
    const double scale = 32768 / 96000.0;
    EXPECT_EQ(work[static_cast<size_t>(std::floor(500 * scale)) - 1], 0.0);
    EXPECT_EQ(work[static_cast<size_t>(std::floor(500 * scale))], 1.0);
    EXPECT_EQ(work[static_cast<size_t>(std::ceil(2000 * scale))], 1.0);
    EXPECT_EQ(work[static_cast<size_t>(std::ceil(2000 * scale)) + 1], 0.0);
    for (int k = 0; k < grid.count; ++k) {
        const double f = std::pow(10.0, grid.logFrequencies[k]);
        if (f > 505 && f < 1995) {
            EXPECT_DOUBLE_EQ(out[k], 200.0) << f;
        } else if (f < 495 || f > 2010) {
            EXPECT_DOUBLE_EQ(out[k], -200.0) << f;
        }
    }
    EXPECT_EQ(out[500], 0.0); // cleared past the grid points

    // An all-pass point of a flattener record: second order with its own Q (1000 Hz, Q 2:
    // bw 500 Hz, 780.8 .. 1280.8 Hz).
    FlattenerPoint ap[4];
    ap[2].frequency = 1000.0;
    ap[2].q = 2.0;
    application->PlotBandShade(nullptr, 3, 2, nullptr, ap, 1, work.data(), out.data(), 32768, grid, 0, 0);
    EXPECT_EQ(work[static_cast<size_t>(std::floor(781 * scale)) - 2], 0.0);
    EXPECT_EQ(work[static_cast<size_t>(1000 * scale)], 1.0);
    EXPECT_EQ(work[static_cast<size_t>(std::ceil(1281 * scale)) + 1], 0.0);

    // Nothing drawn: every point at the floor.
    application->PlotBandShade(nullptr, 3, 2, nullptr, ap, 0, work.data(), out.data(), 32768, grid, 0, 0);
    for (int k = 0; k < grid.count; ++k)
        EXPECT_EQ(out[k], -200.0);
}

TEST_F(EqOps, MasterViewTakesTheHighBandAndTheSortedBells) {
    application->EqEditorState()[0] = 1;
    double f[6] = {30, 8000, 3000, 100, 1000, 500};
    double g[6] = {1, 2, 3, 4, 5, 6};
    double q[6] = {0.7, 0.8, 1.3, 1.4, 1.5, 1.6};
    application->ApplyEqBands(6, f, g, q);
    const std::vector<Call> expected = {
        {"edit", 4, 1, 0, 8000, 2, 0.8}, {"edit", 0, 1, 0, 100, 4, 1.4},  {"edit", 1, 1, 0, 500, 6, 1.6},
        {"edit", 2, 1, 0, 1000, 5, 1.5}, {"edit", 3, 1, 0, 3000, 3, 1.3},
    };
    EXPECT_EQ(Editor().calls, expected);
    EXPECT_TRUE(application->links.empty());

    // Graphic EQ kind: the 31 gains go to the main panel's graphic equaliser.
    Editor().calls.clear();
    model().bank->eqKind = 1;
    double gains[31], none[31] = {};
    for (int i = 0; i < 31; ++i)
        gains[i] = i - 15;
    application->ApplyEqBands(31, none, gains, none);
    ASSERT_EQ(MainEq().calls.size(), 31u);
    EXPECT_EQ(MainEq().calls[30], (Call{"graphic", 30, 0, 0, NAN, 15}));
    EXPECT_TRUE(Editor().calls.empty());
    EXPECT_EQ(application->Named("redrawCurves").size(), 1u);
}

TEST_F(EqOps, PositionViewTurnsTheLinkOffAndFillsTheSections) {
    application->EqEditorState()[0] = 2;
    model().currentMemory = 3;
    double f[13], g[13], q[13];
    for (int i = 0; i < 13; ++i)
        f[i] = 1000 - 50 * i, g[i] = i, q[i] = 1 + i / 10.0;
    application->ApplyEqBands(13, f, g, q);
    ASSERT_EQ(application->links.size(), 1u);
    EXPECT_EQ(application->links[0], (std::array<int, 4>{model().outputs[0]->positionIndex, 3, 0, 1}));
    std::vector<Call> expected = {{"section", 0, 1, 0, 1000, 0, NAN}, {"section", 12, 1, 1, 950, 1, NAN}};
    for (int s = 1; s <= 11; ++s) // unsorted
        expected.push_back({"section", s, 1, 2, f[s + 1], g[s + 1], q[s + 1]});
    EXPECT_EQ(Editor().calls, expected);

    // Five entries: the sections past the bells are disabled, also the one just past them.
    Editor().calls.clear();
    f[1] = 0; // no high band
    application->ApplyEqBands(5, f, g, q);
    expected = {{"section", 0, 1, 0, 1000, 0, NAN}};
    for (int s = 1; s <= 3; ++s)
        expected.push_back({"section", s, 1, 2, f[s + 1], g[s + 1], q[s + 1]});
    for (int s = 4; s <= 11; ++s)
        expected.push_back({"section", s, 0, 2, NAN, NAN, NAN});
    EXPECT_EQ(Editor().calls, expected);

    // A FIR memory: the high band into band 8, the bells sorted.
    Editor().calls.clear();
    model().bank->memories[3]->firMode = 1;
    double ff[5] = {0, 9000, 700, 200, 400}, gg[5] = {0, 1, 2, 3, 4}, qq[5] = {0, 1, 1, 1, 1};
    application->ApplyEqBands(5, ff, gg, qq);
    expected = {{"edit", 8, 1, 0, 9000, 1, 1},
                {"edit", 0, 1, 0, 200, 3, 1},
                {"edit", 1, 1, 0, 400, 4, 1},
                {"edit", 2, 1, 0, 700, 2, 1}};
    EXPECT_EQ(Editor().calls, expected);
}

} // namespace
