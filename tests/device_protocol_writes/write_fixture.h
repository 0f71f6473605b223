#pragma once
// The protocol against a simulated unit that applies its writes, with helpers to look at
// the request bytes the unit received.

#include "tests/sim/unit_writes/unit_writes.h"
#include "tests/support/le_bytes.h"
#include "tests/support/protocol_fixture.h"

#include <cmath>
#include <vector>

namespace writetest {

using Bytes = std::vector<uint8_t>;

using testbytes::F32At;
using testbytes::I32At;

inline float Linear(double db) {
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

// Places a band exactly (frequency, gain, Q) as far as the curve's limits let it.
inline void Place(PeqCurve& c, int band, double f, double gain, double q) {
    c.SetBandFrequencyGain(band, f, gain, 1, 0);
    c.AdjustBandQ(band, q - c.GetBandQ(band));
}

class WriteTest : public prototest::ProtocolTest {
protected:
    void SetUp() override {
        ProtocolTest::SetUp();
        ASSERT_EQ(Connect(prototest::Medium::Tcp), 0);
    }

    // Thirteen outputs on channels 0..12, all four sources; only where a test needs them.
    void DefaultSetup() { host.Model().ApplyDefaultSetup(1); }

    // Runs one command; returns the request the unit received (empty when nothing arrived).
    template <typename F> Bytes Sent(F&& call, int expectedResult = 0) {
        const size_t before = RequestCount();
        EXPECT_EQ(call(), expectedResult);
        if (RequestCount() == before)
            return {};
        EXPECT_EQ(RequestCount(), before + 1) << "one command, one request";
        return LastRequest();
    }

    void Outputs(OutputChannel* out[20]) { host.Model().OutputArray(out); }

    sim::UnitWrites writes{unit, reads};
};

} // namespace writetest
