// Target-curve files in both forms, as the curve folder may hold them.

#include "tests/fuzz/fuzz_driver.h"

#include "model/setup/target_curve_file.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ParametricEq13 curve;
    int flags = 0;
    // The result is dropped, since only the reading itself is exercised. 330 equals the last
    // header value of the first seed, while the other two carry 213 and 200.
    ReadTargetCurveFile(std::span<const uint8_t>(data, size), 330, &curve, &flags);
    return 0;
}

namespace fuzz {

std::vector<Input> Seeds() {
    ParametricEq13 curve;
    for (int i = 0; i < ParametricEq13::kSections; ++i)
        curve.SetSection(2, 1, 100.0 * (i + 1), 0.5 * i - 3.0, 0.0, 1.5, 20.0, i);
    // The length of 10 takes in the nine characters and the closing 0x7F.
    Input older = Bytes(std::string("CRV-DORE2\x7F", 10));
    for (int v : {1, 2, 0, 200})
        Put(older, v);
    // A single byte between the int header and the double sections.
    older.push_back(1);
    for (int i = 0; i < ParametricEq13::kSections; ++i) {
        Put(older, 50.0 * (i + 1));
        Put(older, -1.0 * i);
        Put(older, 0.7);
    }
    return {WriteTargetCurveFile({1, 2, 0, 330}, curve), WriteTargetCurveFile({1, 2, 0, 213}, curve), older};
}

std::vector<std::string> Words() {
    return {};
}

} // namespace fuzz
