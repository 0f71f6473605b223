/*
 * Turns an exported filter-settings text into bands of a ParametricEq13 and a report of what was
 * lost on the way. The text is cut into lines, band lines are picked out by the words they hold,
 * and three numbers are read from each. A band is written only once all three have passed their
 * checks, so a rejected line costs a note but no section. Values out of range are clamped and
 * noted rather than refused.
 */
#include "measure/rew_filter_settings.h"

#include "base/file_read.h"
#include "model/setup/eq_records.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace measure {
namespace {

// Pieces longer than this arrive as lines of their own.
constexpr size_t kPieceUnits = 1999;
// A number text holds at most this many characters.
constexpr size_t kNumberUnits = 49;
// Sections 1 to 11 take the bands.
constexpr int kFirstSection = 1;
constexpr int kLastSection = 11;

// kNone keeps value 0, so a test for "above 0" rejects missing text as well; kNotFinite has to be
// asked for by kind.
struct Number {
    enum Kind { kNone, kFinite, kNotFinite } kind = kNone;
    double value = 0.0;
};

// Only text is folded to lower case, so word must be given in lower case. It matches a prefix:
// "Infinity" counts as "inf".
bool StartsWithWord(std::string_view text, std::string_view word) {
    if (text.size() < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return true;
}

// The leading number of a text. A decimal comma counts as a point: the files are written in
// the exporting computer's number format. "nan", "inf" and a number beyond a double are told
// apart from no number at all, so that they are reported rather than read as 0.
Number LeadingNumber(std::string_view text) {
    text = text.substr(0, kNumberUnits);
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    // Collects just the characters that make up the number, with a point as separator: " -5,0 "
    // becomes "-5.0".
    std::string plain;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        plain += text[i++];
    if (StartsWithWord(text.substr(i), "nan") || StartsWithWord(text.substr(i), "inf"))
        return {Number::kNotFinite, std::nan("")};
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        plain += text[i++], digits = true;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        plain += '.';
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            plain += text[i++], digits = true;
    }
    // A lone sign or separator is no number either: at least one digit is needed before or after
    // the point.
    if (!digits)
        return {};
    // An exponent counts only with a digit behind it, so "5e" reads as 5 and "5e1" as 50.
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
    // A well-formed text can still overflow: "1e999" turns into infinity here.
    if (!std::isfinite(v))
        return {Number::kNotFinite, v};
    return {Number::kFinite, v};
}

// The text between the first `from` and the first `to`; false when either is missing or `to`
// comes first.
bool Between(std::string_view line, std::string_view from, std::string_view to, std::string_view* out) {
    // Each word is searched from the start of the line. With "Fc" and "Hz", "Fc   63.0 Hz" gives "
    // 63.0 "; the blanks are left to LeadingNumber. On false, out is untouched.
    const size_t a = line.find(from);
    const size_t b = line.find(to);
    if (a == std::string_view::npos || b == std::string_view::npos || b < a + from.size())
        return false;
    *out = line.substr(a + from.size(), b - a - from.size());
    return true;
}

std::string Shown(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Small enough to pass by value: the copies share the report through its pointer, and a null
// report silences the notes without changing what is dropped or clamped.
class LineNotes {
public:
    LineNotes(RewReadReport* report, size_t line) : report_(report), line_(line) {}
    // Returns false whatever happens, so that ReadBand can note the reason and leave in one
    // statement.
    bool Drop(const std::string& why) {
        Add(why + ": not imported");
        return false;
    }
    double Clamp(const char* what, double v, double low, double high, const char* unit) {
        const double kept = std::clamp(v, low, high);
        if (kept != v)
            Add(std::string(what) + " " + Shown(v) + unit + " set to " + Shown(kept) + unit);
        return kept;
    }

private:
    void Add(const std::string& note) {
        if (!report_)
            return;
        // The cap bounds the memory and the length of the message box for a file full of bad
        // lines.
        if (report_->notes.size() < kMaxRewNotes)
            report_->notes.push_back("line " + std::to_string(line_) + ": " + note);
        else
            ++report_->notesLeftOut;
    }
    RewReadReport* report_;
    size_t line_;
};

// The words may stand in any order but must match in case. Other lines, such as headings, are
// passed over without a note.
bool IsBandLine(std::string_view line) {
    return line.find("Gain") != std::string_view::npos && line.find("Fc") != std::string_view::npos &&
           line.find("Hz") != std::string_view::npos;
}

// One band line into section; false when the line holds no band.
bool ReadBand(std::string_view line, SectionRecord* section, LineNotes notes) {
    std::string_view text;
    if (!Between(line, "Fc", "Hz", &text))
        return notes.Drop("no frequency between Fc and Hz");
    const Number f = LeadingNumber(text);
    if (f.kind == Number::kNotFinite)
        return notes.Drop("frequency is not a number");
    // Catches the missing number too, whose value is 0.
    if (f.value <= 0.0)
        return notes.Drop("no frequency above 0 Hz");
    if (!Between(line, "Gain", "dB", &text))
        return notes.Drop("no gain between Gain and dB");
    const Number gain = LeadingNumber(text);
    if (gain.kind == Number::kNotFinite)
        return notes.Drop("gain is not a number");
    // The first capital Q of the whole line counts, so "Q  4.00" gives 4.
    const size_t q = line.find('Q');
    if (q == std::string_view::npos)
        return notes.Drop("no Q");
    const Number quality = LeadingNumber(line.substr(q + 1));
    if (quality.kind == Number::kNotFinite)
        return notes.Drop("Q is not a number");
    if (quality.value <= 0.0)
        return notes.Drop("no Q above 0");
    // Section is first written here, after the last check, and Design() follows once all three
    // values are in place.
    section->frequency = notes.Clamp("frequency", f.value, 20.0, 20000.0, " Hz");
    section->gain = notes.Clamp("gain", gain.value, -15.0, 12.0, " dB");
    section->q = notes.Clamp("Q", quality.value, 0.1, 16.0, "");
    section->Design();
    return true;
}

} // namespace

// Sections that receive no band keep what curve held before the call, so the caller decides what
// they start as.
int ParseRewFilterSettings(std::string_view text, ParametricEq13* curve, RewReadReport* report) {
    if (!curve)
        return 0;
    int section = kFirstSection;
    size_t lineNumber = 0;
    size_t at = 0;
    while (at < text.size()) {
        // Each line end is searched once: a long line must not be searched again per piece.
        const size_t end = std::min(text.find('\n', at), text.size());
        ++lineNumber;
        // The second condition lets an empty line pass once. A line of 4500 characters gives
        // pieces at offsets 0, 1999 and 3998, all reported under the same line number.
        for (size_t piece = at; piece < end || piece == at; piece += kPieceUnits) {
            std::string_view line = text.substr(piece, std::min(end - piece, kPieceUnits));
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (!IsBandLine(line))
                continue;
            // Reached only by a twelfth band line, so a file with exactly eleven bands gets no
            // note. This one is added past the cap of LineNotes and is therefore present even
            // after 100 others.
            if (section > kLastSection) {
                if (report)
                    report->notes.push_back("line " + std::to_string(lineNumber) + " and after: only " +
                                            std::to_string(kLastSection) + " bands are imported");
                return 1;
            }
            // A dropped line leaves section where it is, and the next good band fills it without a
            // gap.
            if (ReadBand(line, &curve->sections[section], LineNotes(report, lineNumber)))
                ++section;
        }
        // Without a final line feed end is text.size(), so this steps past the text and ends the
        // loop.
        at = end + 1;
    }
    return section > kFirstSection ? 1 : 0;
}

int ReadRewFilterSettings(const std::string& path, ParametricEq13* curve, RewReadReport* report) {
    if (!curve)
        return 0;
    std::string text;
    // A failed read leaves curve untouched and hands the error over in the report, apart from the
    // notes.
    if (const int error = ReadRegularFile(path, kMaxRewFileBytes, &text)) {
        if (report)
            report->fileError = error;
        return 0;
    }
    return ParseRewFilterSettings(text, curve, report);
}

} // namespace measure
