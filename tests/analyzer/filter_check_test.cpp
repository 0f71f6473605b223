// The filter check: low bands whose design lets a tone near half the sample rate through are
// replaced by a pass-through; a redesign or destruction ends a running check.

#include <gtest/gtest.h>

#include "tests/analyzer/fake_host.h"

using namespace analyzer;

namespace {

bool IsPassThrough(const double* t) {
    return t[0] == 1 && t[1] == 0 && t[2] == 0 && t[3] == 0 && t[4] == 0 && t[5] == 1 && t[6] == 0 &&
           t[7] == 0 && t[8] == 0 && t[9] == 0;
}

} // namespace

TEST(AnalyzerFilterCheck, ReplacesOnlyLowBandsThatFail) {
    struct {
        int rate, code;
        bool expectReplaced;
    } cases[] = {{48000, 1, false}, {192000, 3, true}};
    for (auto c : cases) {
        FakeHost host;
        host.sampleRate = c.rate;
        Analyzer a(&host);
        a.SetInt(PARAM_BAND_DIVISION, c.code);
        a.plugin()->FinishFilterCheck();
        std::vector<double> centres = BandCentres(c.code);
        int replaced = 0;
        for (int i = 0; i < a.plugin()->BandCountNow(); ++i) {
            double designed[kBandTapCount];
            DesignBand(centres[i], c.rate, c.code, designed);
            const double* now = a.plugin()->BandTaps(i);
            if (IsPassThrough(now)) {
                ++replaced;
                EXPECT_LT(centres[i], 65.0) << i;
            } else {
                for (int k = 0; k < kBandTapCount; ++k)
                    EXPECT_EQ(now[k], designed[k]) << i;
            }
        }
        EXPECT_EQ(replaced > 0, c.expectReplaced) << c.rate << "/" << c.code;
    }
}

// A check of many fine low bands at a high rate runs for seconds; redesigning and destroying
// end it instead of waiting for it. Counted, not timed, so a loaded machine cannot fail it.
TEST(AnalyzerFilterCheck, RedesignAndDestructionEndARunningCheck) {
    FilterCheckCounts before = FilterChecksSoFar();
    {
        FakeHost host;
        host.sampleRate = 192000;
        Analyzer a(&host);
        a.SetInt(PARAM_BAND_DIVISION, 6);
        a.SetInt(PARAM_BAND_DIVISION, 5);
        a.ops().SetSampleRate(a.effect, 176400, 1);
        a.SetInt(PARAM_BAND_DIVISION, 6);
    }
    FilterCheckCounts after = FilterChecksSoFar();
    EXPECT_GE(after.started - before.started, 4);
    EXPECT_EQ(after.endedEarly - before.endedEarly, after.started - before.started);
}
