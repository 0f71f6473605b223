// Target curves: the three built-in curves and the curve files of the curves folder.
#include "app/quenta2_app.h"

#include "app/panel_services.h"

#include "base/atomic_file.h"
#include "model/setup/body_io.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace app {
namespace {

constexpr char16_t kCurveMagic[] = u"VXMTargetCrv";
constexpr size_t kCurveMagicBytes = 24;
constexpr char kOldCurveMagic[] = "CRV-DORE2";
constexpr size_t kOldCurveMagicBytes = 10;

struct BuiltInCurve {
    const char* name;
    double frequency[13];
    double gain[13];
    double q[13]; // sections 1 to 11; 0 and 12 keep the curve's own
};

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

int32_t GetI32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<size_t>(i)];
    return static_cast<int32_t>(v);
}

} // namespace

int Quenta2App::LoadTargetCurve(const std::string& name, int* locked, ParametricEq13* curve) {
    if (!curve)
        return 0;
    for (const BuiltInCurve& b : kBuiltInCurves) {
        if (name != b.name)
            continue;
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
    std::ifstream in(curvesFolder_ + "/" + name + ".crv", std::ios::binary);
    if (!in)
        return 0;
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto refuse = [this](int message, int icon) {
        ShowMessage(message, icon, 0, MessageText(message));
        return 0;
    };
    bool current = file.size() >= kCurveMagicBytes;
    for (size_t i = 0; current && i < 12; ++i)
        current = file[2 * i] == static_cast<uint8_t>(kCurveMagic[i]) && file[2 * i + 1] == 0;
    const bool old =
        !current && file.size() >= kOldCurveMagicBytes && std::memcmp(file.data(), kOldCurveMagic, 9) == 0;
    if (!current && !old)
        return refuse(11, kIconWarning);
    const size_t versionAt = current ? kCurveMagicBytes : kOldCurveMagicBytes;
    if (file.size() < versionAt + 16 + (current ? 2 : 1))
        return refuse(11, kIconWarning);
    const auto version = static_cast<unsigned>(GetI32(file, versionAt + 12));
    if (version > static_cast<unsigned>(programVersion_[3]))
        return refuse(12, kIconWarning);
    const int flags = file[versionAt + 16];
    // The sections go to a copy, so a file cut short leaves the caller's curve as it was.
    ParametricEq13 read = *curve;
    if (current) {
        const int count = file[versionAt + 17];
        // The curve holds 13 sections; a larger count is no file this program wrote.
        if (count > ParametricEq13::kSections)
            return refuse(11, kIconWarning);
        BodyReader body(std::span<const uint8_t>(file).subspan(versionAt + 18));
        read.Read(version, body, 0, -1, count);
        if (body.Failed())
            return refuse(10, kIconError);
    } else {
        BodyReader body(std::span<const uint8_t>(file).subspan(versionAt + 17));
        read.ReadCompact(body, ParametricEq13::kSections);
        if (body.Failed())
            return refuse(10, kIconError);
    }
    *curve = read;
    if (locked)
        *locked = flags & 1;
    return 1;
}

int Quenta2App::SaveTargetCurve(const std::string& path, const ParametricEq13& curve) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < 12; ++i) {
        bytes.push_back(static_cast<uint8_t>(kCurveMagic[i]));
        bytes.push_back(0);
    }
    BodyWriter out(bytes);
    for (int v : programVersion_)
        out.Int(v);
    bytes.push_back(0);
    bytes.push_back(ParametricEq13::kSections);
    curve.Write(out);
    if (const int err = WriteFileAtomic(path, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(err));
        return 0;
    }
    return 1;
}

void Quenta2App::SelectAnalyzerTarget(const std::string& name) {
    if (auto* analyzer = PanelService<AnalyzerService>(kAnalyzer))
        analyzer->SelectTargetCurveByName(name);
}

} // namespace app
