#pragma once
// The analyzer's clipboard text: the band table, an empty line, "FFT magnitude" and one line per
// FFT bin, tab-separated with CRLF line ends.

#include <string>
#include <vector>

namespace analyzer {

struct ExportSnapshot {
    int bandDivision = 0;
    std::vector<double> centres; // of the current division, rising
    std::vector<double> levels;  // band levels in dB
    int fftSize = 0;
    int sampleRate = 0;
    std::vector<double> magnitude; // N/2 + 1 values in dB
};

// The whole text, however long the spectrum.
std::string BuildExportText(const ExportSnapshot& snapshot);

} // namespace analyzer
