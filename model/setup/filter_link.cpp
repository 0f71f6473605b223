/*
 * Creates curves with the limits the records use and carries their bands between a body and the
 * stdio form PeqCurve works with. Reading opens a stream over the unread bytes and then moves the
 * body's cursor by what was used. Writing collects the bands in memory and appends them.
 */
#include "model/setup/filter_link.h"

#include <cstdio>
#include <cstdlib>

std::unique_ptr<PeqCurve> MakeRecordCurve(int bands, int kind, int lastBandFixed) {
    auto curve = std::make_unique<PeqCurve>(bands, 1024, 400, 19.0, 21000.0, kind, lastBandFixed);
    curve->SetFrequencyRange(100.0, 20000.0);
    if (kind == 5 || kind == 6) {
        curve->SetGainLimits(-72000.0, 0.0);
        curve->SetQLimits(1.0, 10.0);
    } else {
        curve->SetGainLimits(-15.0, 12.0);
        curve->SetQLimits(0.1, 16.0);
    }
    return curve;
}

// The curve reads and writes its bands through a stdio stream; a memory
// stream over the body keeps one cursor for the whole record.
void ReadCurveBands(PeqCurve& curve, unsigned version, BodyReader& in) {
    std::span<const uint8_t> rest = in.Rest();
    std::FILE* file = rest.empty() ? nullptr : fmemopen(const_cast<uint8_t*>(rest.data()), rest.size(), "rb");
    if (!file) {
        // Asking for one byte more than is left can't succeed, so this marks the reader failed.
        in.Skip(rest.size() + 1);
        return;
    }
    const bool ok = curve.ReadBands(version, file);
    const long used = std::ftell(file);
    std::fclose(file);
    in.Skip(ok && used >= 0 ? size_t(used) : rest.size() + 1);
}

void WriteCurveBands(const PeqCurve& curve, BodyWriter& out) {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* file = open_memstream(&data, &size);
    if (!file)
        return;
    curve.WriteBands(file);
    // The buffer pointer and size are settled by the close, so it has to come before the copy.
    std::fclose(file);
    out.Bytes(reinterpret_cast<const uint8_t*>(data), size);
    std::free(data);
}
