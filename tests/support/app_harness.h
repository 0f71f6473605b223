#pragma once
// What the application tests and the panel tests share: the program's classes without the
// engine host, the application connected to the simulated unit, and the unit's requests from
// a point on.

#include "app/quenta2_app.h"
#include "tests/sim/unit/sim_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace apptest {

// The program's classes without the engine host: the engine has tests of its own, and the
// application's tests need not start it.
inline const app::AppFactories& NoEngineFactories() {
    static const app::AppFactories factories = [] {
        app::AppFactories f = app::BuiltInFactories();
        f.engineHost = nullptr;
        return f;
    }();
    return factories;
}

// The application in working mode 1, connected to the simulated unit served on that port.
inline ::testing::AssertionResult ConnectToSimulatedUnit(app::Quenta2App& application, uint16_t port) {
    application.SetSwMode(1);
    application.GetProtocol()->SetUnitPort(port);
    if (const int rc = application.GetProtocol()->Connect(1))
        return ::testing::AssertionFailure() << "connecting to the simulated unit gave " << rc;
    return ::testing::AssertionSuccess();
}

// The requests the unit received after the first `from`.
inline std::vector<std::vector<uint8_t>> RequestsSince(const sim::SimUnit& unit, size_t from) {
    const auto all = unit.Requests();
    return std::vector<std::vector<uint8_t>>(all.begin() + static_cast<long>(std::min(from, all.size())),
                                             all.end());
}

} // namespace apptest
