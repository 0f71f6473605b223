#include "measure/rew_filter_settings.h"

#include "model/setup/eq_records.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string_view>

namespace measure {
namespace {

// Pieces longer than this arrive as lines of their own.
constexpr size_t kPieceUnits = 1999;
// A number text holds at most this many characters.
constexpr size_t kNumberUnits = 49;

// The leading number of a text, 0 when there is none. A decimal comma counts as a point: the
// files are written in the exporting computer's number format.
double LeadingNumber(std::string_view text) {
    text = text.substr(0, kNumberUnits);
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    std::string plain;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        plain += text[i++];
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        plain += text[i++], digits = true;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        plain += '.';
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            plain += text[i++], digits = true;
    }
    if (!digits)
        return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::string exponent = "e";
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            exponent += text[j++];
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                exponent += text[j++];
            plain += exponent;
        }
    }
    const double v = std::strtod(plain.c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

// The text between the first `from` and the first `to` after it; nullopt-like empty view with
// found = false when either is missing or `to` comes first.
bool Between(std::string_view line, std::string_view from, std::string_view to, std::string_view* out) {
    const size_t a = line.find(from);
    const size_t b = line.find(to);
    if (a == std::string_view::npos || b == std::string_view::npos || b < a + from.size())
        return false;
    *out = line.substr(a + from.size(), b - a - from.size());
    return true;
}

// One band line into section s; false when the line holds no band.
bool ReadBand(std::string_view line, SectionRecord* section) {
    if (line.find("Gain") == std::string_view::npos || line.find("Fc") == std::string_view::npos ||
        line.find("Hz") == std::string_view::npos)
        return false;
    std::string_view text;
    if (!Between(line, "Fc", "Hz", &text))
        return false;
    const double f = LeadingNumber(text);
    if (f == 0.0 || !Between(line, "Gain", "dB", &text))
        return false;
    const double gain = LeadingNumber(text);
    const size_t q = line.find('Q');
    if (q == std::string_view::npos)
        return false;
    const double quality = LeadingNumber(line.substr(q + 1));
    if (quality == 0.0)
        return false;
    section->frequency = std::clamp(f, 20.0, 20000.0);
    section->gain = std::clamp(gain, -15.0, 12.0);
    section->q = std::clamp(quality, 0.1, 16.0);
    section->Design();
    return true;
}

} // namespace

int ReadRewFilterSettings(const std::string& path, ParametricEq13* curve) {
    std::ifstream in(path, std::ios::binary);
    if (!in || !curve)
        return 0;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int section = 1;
    size_t at = 0;
    while (at < text.size() && section <= 11) {
        const size_t end = std::min(text.find('\n', at), text.size());
        // A long line is read in pieces, each piece a line of its own.
        const size_t length = std::min(end - at, kPieceUnits);
        std::string_view piece(text.data() + at, length);
        at += length;
        if (at == end)
            ++at; // past the line end
        if (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        if (ReadBand(piece, &curve->sections[section]))
            ++section;
    }
    return section > 1 ? 1 : 0;
}

} // namespace measure
