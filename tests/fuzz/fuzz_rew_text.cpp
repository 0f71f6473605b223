// Filter-settings texts as room-measurement programs export them.

#include "tests/fuzz/fuzz_driver.h"

#include "measure/rew_filter_settings.h"
#include "model/setup/eq_records.h"

#include <string_view>

// Parses the bytes as filter-settings text into a curve and a report declared anew in each call,
// so neither carries values from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ParametricEq13 curve;
    measure::RewReadReport report;
    measure::ParseRewFilterSettings(std::string_view(reinterpret_cast<const char*>(data), size), &curve,
                                    &report);
    return 0;
}

namespace fuzz {

std::vector<Input> Seeds() {
    // The first seed has padded columns, a filter without values and CRLF line ends; the second
    // has decimal commas, single blanks and a bare LF.
    return {Bytes("Filter Settings file\r\n\r\nRoom EQ V5.20\r\nEqualiser: Generic\r\n"
                  "Filter  1: ON  PK       Fc   63.0 Hz  Gain  -5.0 dB  Q  4.00\r\n"
                  "Filter  2: ON  PK       Fc    125 Hz  Gain   3.5 dB  Q  1.41\r\n"
                  "Filter  3: ON  None\r\n"
                  "Filter  4: ON  LSQ      Fc   80.0 Hz  Gain   4.0 dB  Q  0.71\r\n"),
            Bytes("Filter 1: ON PK Fc 63,5 Hz Gain -5,5 dB Q 4,25\n")};
}

std::vector<std::string> Words() {
    return {"Fc",
            "Hz",
            "Gain",
            "dB",
            "Q",
            " ",
            "nan",
            "inf",
            "-inf",
            "NaN",
            "1e400",
            "1e308",
            "-100",
            "0",
            "1e-400",
            "-",
            "+",
            ",",
            ".",
            "e",
            "E-",
            "\n",
            "\r\n",
            "\r",
            std::string(1999, '9'),
            "Filter  9: ON  PK       Fc   63.0 Hz  Gain  -5.0 dB  Q  4.00\n"};
}

} // namespace fuzz
