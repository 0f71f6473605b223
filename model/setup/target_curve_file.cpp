/*
 * Reads and writes a target curve as a file: magic, four version integers, a flags byte, a section
 * count, then the sections. The reader also takes an older form with a shorter magic and no count.
 * It checks the header before touching the sections and hands over curve and flags only when the
 * whole file has passed.
 */
#include "model/setup/target_curve_file.h"

#include "model/setup/body_io.h"

#include <cstring>

namespace {

constexpr char16_t kCurveMagic[] = u"VXMTargetCrv";
constexpr size_t kCurveMagicBytes = 24;
constexpr char kOldCurveMagic[] = "CRV-DORE2";
constexpr size_t kOldCurveMagicBytes = 10;

// Little-endian: bytes 10 02 00 00 give 0x210. The caller must have checked that four bytes are
// there.
uint32_t GetU32(std::span<const uint8_t> b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

} // namespace

TargetCurveFileResult ReadTargetCurveFile(std::span<const uint8_t> file, unsigned programBuild,
                                          ParametricEq13* curve, int* flags) {
    bool current = file.size() >= kCurveMagicBytes;
    for (size_t i = 0; current && i < 12; ++i)
        current = file[2 * i] == static_cast<uint8_t>(kCurveMagic[i]) && file[2 * i + 1] == 0;
    // Compares the nine characters only; the header still takes ten bytes.
    const bool old =
        !current && file.size() >= kOldCurveMagicBytes && std::memcmp(file.data(), kOldCurveMagic, 9) == 0;
    if (!current && !old)
        return TargetCurveFileResult::kDamaged;
    const size_t versionAt = current ? kCurveMagicBytes : kOldCurveMagicBytes;
    // Covers the fixed-offset reads below: at least 42 bytes for the current form, 27 for the old
    // one.
    if (file.size() < versionAt + 16 + (current ? 2 : 1))
        return TargetCurveFileResult::kDamaged;
    // Only the last of the four version integers is compared with the program's build.
    const unsigned version = GetU32(file, versionAt + 12);
    if (version > programBuild)
        return TargetCurveFileResult::kNewer;
    // The sections go to a copy, so a file cut short leaves the caller's curve as it was.
    ParametricEq13 read = *curve;
    BodyReader body(file.subspan(versionAt + (current ? 18 : 17)));
    if (current) {
        const int count = file[versionAt + 17];
        // The curve holds 13 sections; a larger count is no file this program wrote.
        if (count > ParametricEq13::kSections)
            return TargetCurveFileResult::kDamaged;
        read.Read(version, body, 0, -1, count);
    } else {
        // The old form carries no count, so all 13 sections are expected.
        read.ReadCompact(body, ParametricEq13::kSections);
    }
    if (body.Failed())
        return TargetCurveFileResult::kTruncated;
    // A value no float holds would reach the chart and the unit as NaN or infinity.
    if (body.OutOfRange())
        return TargetCurveFileResult::kDamaged;
    *curve = read;
    // The caller may pass null when it has no use for the flags.
    if (flags)
        *flags = file[versionAt + 16];
    return TargetCurveFileResult::kOk;
}

std::vector<uint8_t> WriteTargetCurveFile(const std::array<int, 4>& programVersion,
                                          const ParametricEq13& curve) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < 12; ++i) {
        bytes.push_back(static_cast<uint8_t>(kCurveMagic[i]));
        bytes.push_back(0);
    }
    BodyWriter out(bytes);
    for (int v : programVersion)
        out.Int(v);
    // The flags byte is written as 0, so flags read from an older file do not survive a rewrite.
    bytes.push_back(0);
    bytes.push_back(ParametricEq13::kSections);
    curve.Write(out);
    return bytes;
}
