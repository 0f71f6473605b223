/*
 * Turns a copied set of analyzer readings into clipboard text. It reads nothing but the snapshot,
 * so it can run on another thread.
 */
#include "analyzer/export_text.h"

#include <algorithm>
#include <cstdio>

#include "analyzer/bands.h"

namespace analyzer {

namespace {

void AppendPair(std::string& text, double a, double b) {
    char line[128];
    int n = std::snprintf(line, sizeof line, "%.3f\t%.3f\r\n", a, b);
    if (n > 0)
        text.append(line, static_cast<size_t>(std::min<int>(n, sizeof line - 1)));
}

} // namespace

std::string BuildExportText(const ExportSnapshot& s) {
    std::string text;
    text.reserve(24 * (s.centres.size() + s.magnitude.size()) + 32);
    if (s.bandDivision != kBandDivisionNone)
        for (size_t i = 0; i < s.centres.size() && i < s.levels.size(); ++i)
            AppendPair(text, s.centres[i], s.levels[i]);
    text += "\r\nFFT magnitude\r\n";
    // Bin k lies at k * sampleRate / fftSize: bin 1 at 48000 Hz and size 4096 is printed as
    // 11.719.
    for (size_t k = 0; k < s.magnitude.size(); ++k)
        AppendPair(text, static_cast<double>(k) * s.sampleRate / s.fftSize, s.magnitude[k]);
    return text;
}

} // namespace analyzer
