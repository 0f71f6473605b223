#include "measure/mic_calibration.h"

#include <cerrno>
#include <charconv>

#include "base/file_read.h"
#include "base/settings.h"
#include "base/utf16.h"

namespace measure {

const std::array<double, kMicCalibrationBands> kMicCalibrationFrequencies = {
    20,  25,   31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,   315,   400,   500,  630,
    800, 1000, 1250, 1600, 2000, 2500, 3200, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

namespace {

constexpr char16_t kPathSetting[] = u"MicCalibPath";
constexpr size_t kWindow = 512;          // bytes searched for a line end
constexpr size_t kMaxLine = kWindow - 1; // bytes kept of a line
constexpr int32_t kPathChars = 261;      // setting buffer, terminator included

enum class FileRead { NotOpened, Read, Refused };

// Reads a calibration file whole. Only a regular file of at most kMaxMicCalibrationBytes is
// read: a device, pipe or huge file named by the setting would otherwise stall the start or
// fill the memory. A refused file reads as empty, so it is reported as holding no point.
FileRead ReadCalibrationFile(const std::string& path, std::string* text) {
    text->clear();
    if (path.empty())
        return FileRead::NotOpened;
    const int error = ReadRegularFile(path, static_cast<size_t>(kMaxMicCalibrationBytes), text);
    if (error == EISDIR || error == EFBIG || error == kFileNotRegular)
        return FileRead::Refused;
    return error ? FileRead::NotOpened : FileRead::Read;
}

// Leading number of a field as atof reads it, at single precision; 0 when there is none.
double ReadNumber(std::string_view field) {
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r')))
        ++i;
    if (i < field.size() && field[i] == '+')
        ++i;
    float value = 0.0f;
    auto [end, ec] = std::from_chars(field.data() + i, field.data() + field.size(), value);
    (void)end;
    return ec == std::errc() ? static_cast<double>(value) : 0.0;
}

// The first two non-empty fields of a line.
int Fields(std::string_view line, char sep, std::string_view out[2]) {
    int n = 0;
    size_t pos = 0;
    while (n < 2 && pos <= line.size()) {
        size_t next = line.find(sep, pos);
        if (next == std::string_view::npos)
            next = line.size();
        if (next > pos)
            out[n++] = line.substr(pos, next - pos);
        pos = next + 1;
    }
    return n;
}

} // namespace

std::vector<MicCalibrationPoint> ParseMicCalibrationPoints(std::string_view text) {
    std::vector<MicCalibrationPoint> points;
    bool tabSeparated = false;
    size_t pos = 0;
    while (pos < text.size()) {
        std::string_view window = text.substr(pos, kWindow);
        size_t end = window.find_first_of("\r\n");
        std::string_view line;
        if (end != std::string_view::npos) {
            line = window.substr(0, end);
            pos += end + 1;
        } else if (window.size() < kWindow) {
            // The last line without a line end still counts.
            line = window.substr(0, kMaxLine);
            pos = text.size();
        } else {
            pos += kWindow; // no line end within reach: the bytes are skipped
            continue;
        }
        if (points.empty() && line.find('\t') != std::string_view::npos)
            tabSeparated = true;
        std::string_view fields[2];
        if (Fields(line, tabSeparated ? '\t' : ' ', fields) < 2)
            continue;
        double frequency = ReadNumber(fields[0]);
        if (frequency > 0.0)
            points.push_back({frequency, ReadNumber(fields[1])});
    }
    return points;
}

std::array<double, kMicCalibrationBands> MapMicCalibration(const std::vector<MicCalibrationPoint>& points) {
    std::array<double, kMicCalibrationBands> values{};
    size_t cursor = 0;
    double previous = 0.0;
    for (int band = 0; band < kMicCalibrationBands; ++band) {
        while (cursor < points.size() && kMicCalibrationFrequencies[band] > points[cursor].frequency)
            ++cursor;
        if (cursor < points.size())
            previous = points[cursor].value;
        values[band] = previous;
    }
    return values;
}

MicCalibration::MicCalibration(FileChooser chooser, ErrorReport report, PathShown shown)
    : chooser_(std::move(chooser)), report_(std::move(report)), shown_(std::move(shown)) {}

void MicCalibration::LoadFromSettings() {
    char16_t buffer[kPathChars] = {};
    GetRegistryString(kPathSetting, buffer, kPathChars);
    path_ = Utf16ToUtf8(buffer);
    Load(false);
}

MicCalibration::LoadResult MicCalibration::Load(bool ask) {
    if (ask) {
        std::optional<std::string> chosen = chooser_ ? chooser_() : std::nullopt;
        if (!chosen)
            return LoadResult::Cancelled;
        path_ = *chosen;
    }
    values_.fill(0.0);
    std::string text;
    if (ReadCalibrationFile(path_, &text) == FileRead::NotOpened) {
        // The setting keeps its value: the file may come back (a removable drive).
        SetPath({});
        return LoadResult::Unreadable;
    }
    std::vector<MicCalibrationPoint> points = ParseMicCalibrationPoints(text);
    if (points.empty()) {
        SetPath({});
        SetRegistryString(kPathSetting, u"");
        if (report_)
            report_();
        return LoadResult::NoPoints;
    }
    values_ = MapMicCalibration(points);
    SetPath(path_);
    SetRegistryString(kPathSetting, Utf8ToUtf16(path_).c_str());
    return LoadResult::Loaded;
}

void MicCalibration::Clear() {
    values_.fill(0.0);
    SetPath({});
    SetRegistryString(kPathSetting, u"");
}

void MicCalibration::SetPath(std::string path) {
    path_ = std::move(path);
    if (shown_)
        shown_(path_);
}

} // namespace measure
