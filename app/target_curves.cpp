// Target curves: the three built-in curves and the curve files of the curves folder.
#include "app/quenta2_app.h"

#include "app/file_message.h"
#include "app/panel_services.h"

#include "base/atomic_file.h"
#include "base/file_read.h"
#include "model/setup/target_curve_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace app {
namespace {

// One row holds three parallel arrays with the same index: element i of frequency, gain and q
// together describes section i of a ParametricEq13.
struct BuiltInCurve {
    const char* name;
    double frequency[13];
    double gain[13];
    double q[13]; // sections 1 to 11; 0 and 12 keep the curve's own
};

// The zeros in q at indexes 0 and 12 are placeholders that LoadTargetCurve does not copy. The
// names are compared exactly, spaces included.
constexpr BuiltInCurve kBuiltInCurves[] = {
    {"KTR - U",
     {26.552, 64.372, 85.546, 135.456, 238.506, 1000.0, 2932.919, 5880.307, 16169.627, 3000.0, 5250.0, 9000.0,
      16000.0},
     {6.373, 7.938, 2.524, -4.98, -0.9, 0, -0.0556, -0.0116, -6.2, 0, 0, 0, 0},
     {0, 0.834, 2.0, 2.0, 2.057, 2.0, 2.0, 2.0, 1.078, 5.0, 5.0, 5.0, 0}},
    {"KTR - R",
     {21.783, 52.567, 71.43, 124.857, 189.77, 343.507, 600.0, 1031.699, 1745.503, 3000.0, 5302.287, 9000.0,
      20000.0},
     {7.9, 4.9, 6.8, 0, -0.7, 0, 0, 1.2, 0.1, 0, -0.9, -0.3, -8.1},
     {0, 0.913, 1.02, 2.03, 1.527, 5.0, 5.0, 0.367, 8.226, 5.0, 0.709, 5.0, 0}},
    {"KTR - J",
     {21.783, 56.355, 71.43, 124.857, 189.77, 343.507, 600.0, 1031.699, 1778.495, 3000.0, 5302.287, 9000.0,
      20000.0},
     {6.2, 2.4, 6.8, 0, -0.7, 0, 0, 0, 0, 0, -0.9, -0.3, -3.8},
     {0, 0.913, 1.02, 2.03, 1.527, 5.0, 5.0, 5.0, 0.505, 5.0, 0.709, 5.0, 0}},
};

} // namespace

// Looks the name up among the built-in curves first, so a .crv file with one of those names is not
// reached. Returns 1 with the curve filled in, or 0; on 0 the caller must not rely on the curve or
// on locked, which is left unset. locked may be null.
int Quenta2App::LoadTargetCurve(const std::string& name, int* locked, ParametricEq13* curve) {
    if (!curve)
        return 0;
    for (const BuiltInCurve& b : kBuiltInCurves) {
        if (name != b.name)
            continue;
        // Only the frequency, gain and, for the inner sections, q are replaced; whatever else the
        // caller's curve holds stays. In "KTR - U" section 1 gets 64.372, 7.938 and 0.834.
        // Design() has to follow the assignments, so that it works from the new values.
        for (int i = 0; i < ParametricEq13::kSections; ++i) {
            SectionRecord& s = curve->sections[i];
            s.frequency = b.frequency[i];
            s.gain = b.gain[i];
            if (i >= 1 && i <= 11)
                s.q = b.q[i];
            s.Design();
        }
        if (locked)
            *locked = 1;
        return 1;
    }
    const std::string path = curvesFolder_ + "/" + name + ".crv";
    std::vector<uint8_t> file;
    // The result is an errno value, 0 for success, which is why it can be compared with ENOENT and
    // turned into text.
    if (const int error = ReadRegularFile(path, kMaxTargetCurveFileBytes, &file)) {
        // A curve listed earlier and gone since is no news to the user; anything else is.
        if (error != ENOENT)
            ShowMessage(10, kIconError, 0, FileMessageText(*this, 10, path, FileErrorText(error)));
        return 0;
    }
    int flags = 0;
    // Each failure has its own message number, and each one ends in 0, so the caller sees just
    // success or failure.
    switch (ReadTargetCurveFile(file, static_cast<unsigned>(programVersion_[3]), curve, &flags)) {
    case TargetCurveFileResult::kOk:
        break;
    case TargetCurveFileResult::kTruncated:
        ShowMessage(10, kIconError, 0, FileMessageText(*this, 10, path, "The file ends too early."));
        return 0;
    case TargetCurveFileResult::kDamaged:
        ShowMessage(11, kIconWarning, 0, FileMessageText(*this, 11, path));
        return 0;
    case TargetCurveFileResult::kNewer:
        ShowMessage(12, kIconWarning, 0, FileMessageText(*this, 12, path));
        return 0;
    }
    // Bit 0 of the file's flags is the lock: flags of 3 give 1, flags of 2 give 0.
    if (locked)
        *locked = flags & 1;
    return 1;
}

// Takes a full path, unlike LoadTargetCurve, which builds the path from a name. A failed write is
// both logged to stderr and shown to the user, and gives 0.
int Quenta2App::SaveTargetCurve(const std::string& path, const ParametricEq13& curve) {
    const std::vector<uint8_t> bytes = WriteTargetCurveFile(programVersion_, curve);
    if (const int err = WriteFileAtomic(path, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(err));
        ShowMessage(9, kIconWarning, 0, FileMessageText(*this, 9, path, FileErrorText(err)));
        return 0;
    }
    return 1;
}

void Quenta2App::SelectAnalyzerTarget(const std::string& name) {
    if (auto* analyzer = PanelService<AnalyzerService>(kAnalyzer))
        analyzer->SelectTargetCurveByName(name);
}

} // namespace app
