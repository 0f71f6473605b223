#pragma once
// The program's built-in English label and message tables, in ascending id order.

#include <cstddef>

namespace app {

struct BuiltInText {
    int id;
    const char16_t* text;
};

extern const BuiltInText kBuiltInLabels[];
extern const size_t kBuiltInLabelCount;
extern const BuiltInText kBuiltInMessages[];
extern const size_t kBuiltInMessageCount;

} // namespace app
