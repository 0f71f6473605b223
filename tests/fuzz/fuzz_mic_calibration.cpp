// Microphone calibration files: frequency and correction per line, blank- or tab-separated.

#include "tests/fuzz/fuzz_driver.h"

#include "measure/mic_calibration.h"

#include <string_view>

// Passes the bytes through the parser and hands its points on to the mapping, so the mapping sees
// only lists the parser can return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto points =
        measure::ParseMicCalibrationPoints(std::string_view(reinterpret_cast<const char*>(data), size));
    measure::MapMicCalibration(points);
    return 0;
}

namespace fuzz {

std::vector<Input> Seeds() {
    return {Bytes("\"Sens Factor =-1.5dB, SERNO: 700\"\n20\t-1.5\n31.5\t-0.8\n1000\t0\n20000\t2.1\n"),
            Bytes("10 0.5\r\n100 -0.25\r\n10000 1\r\n")};
}

std::vector<std::string> Words() {
    // 1e40 overflows a float but fits a double; 600 ones, about 1.1e599, overflow both.
    return {
        "\t", " ", "\n", "\r", "nan", "inf", "-inf", "1e40", "-1e40", "0", "-", "+", std::string(600, '1')};
}

} // namespace fuzz
