#include "toolkit/description/description_reader.h"

namespace toolkit {

int32_t ReadDescriptionBytes(const DescriptionOptions&, std::vector<uint8_t>*, DescriptionReport*) {
    return kDescriptionMissing;
}

int32_t ParseDescription(const uint8_t*, size_t, const DescriptionOptions&, GuiDescription*,
                         DescriptionReport*) {
    return kDescriptionBadDocument;
}

int32_t ReadDescription(const DescriptionOptions& options, GuiDescription* out, DescriptionReport* report) {
    std::vector<uint8_t> bytes;
    int32_t status = ReadDescriptionBytes(options, &bytes, report);
    if (status != kDescriptionOk) {
        return status;
    }
    return ParseDescription(bytes.data(), bytes.size(), options, out, report);
}

std::string FormatReport(const DescriptionReport&) {
    return {};
}

} // namespace toolkit
