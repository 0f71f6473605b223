#pragma once
// Microphone calibration: 31 correction values in dB, one per analyzer band, read from a text
// file of "frequency value" lines and remembered by path in the setting "MicCalibPath".

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace measure {

constexpr int kMicCalibrationBands = 31;
// Larger files, and files that are not regular files, are refused as holding no point.
constexpr int64_t kMaxMicCalibrationBytes = 1 << 20;
// Nominal band frequencies in Hz (3200, not 3150).
extern const std::array<double, kMicCalibrationBands> kMicCalibrationFrequencies;

struct MicCalibrationPoint {
    double frequency;
    double value;
};

// The points of a calibration file, in file order. Lines end at CR or LF (a CR LF pair gives an
// empty line between them); a last line without a line end counts too. Until the first point,
// a line holding a TAB makes TAB the field separator for the rest of the file; otherwise one
// blank separates. Empty fields are skipped; the first field is the frequency, the second the
// value, each read at single precision (text that is no number reads as 0). Only points with a
// frequency above 0 are kept.
std::vector<MicCalibrationPoint> ParseMicCalibrationPoints(std::string_view text);

// Each band takes the value of the first point, from a cursor carried upwards through the
// points, whose frequency is at or above the band's; past the last point the previous band's
// value repeats (0 for the first band).
std::array<double, kMicCalibrationBands> MapMicCalibration(const std::vector<MicCalibrationPoint>& points);

// The calibration of the measurement input panel: values, the file they came from and its
// setting. The file chooser and the error report are given by the owner (the panel).
class MicCalibration {
public:
    // Returns the chosen path, or nothing when the user cancelled.
    using FileChooser = std::function<std::optional<std::string>()>;
    // Called when a file held no usable line (message 10, "Error loading file.").
    using ErrorReport = std::function<void()>;
    // Called whenever the path changes (the panel shows it).
    using PathShown = std::function<void(const std::string& path)>;

    enum class LoadResult { Loaded, Cancelled, Unreadable, NoPoints };

    MicCalibration(FileChooser chooser, ErrorReport report, PathShown shown = {});

    // Reads the path from "MicCalibPath" and loads it without asking.
    void LoadFromSettings();
    // ask: let the user choose the file first; cancelling changes nothing.
    LoadResult Load(bool ask);
    // All values 0, path and setting empty.
    void Clear();

    const std::array<double, kMicCalibrationBands>& Values() const { return values_; }
    const std::string& Path() const { return path_; }

private:
    void SetPath(std::string path);

    FileChooser chooser_;
    ErrorReport report_;
    PathShown shown_;
    std::array<double, kMicCalibrationBands> values_{};
    std::string path_;
};

} // namespace measure
