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

// Texts of messages the program shows beyond the end of the built-in message table. A
// language without its own text for one of them gives a blank, and the box would carry no word
// at all; the application falls back on these then.
extern const BuiltInText kProgramMessages[];
extern const size_t kProgramMessageCount;
// The program's own text of a message, null when it has none.
const char16_t* ProgramMessageText(int id);

} // namespace app
