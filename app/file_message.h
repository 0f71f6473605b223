#pragma once
// The text of a message about a file: the message's own text, then the file it is about and,
// when known, the reason ("Permission denied"), so that the user knows which file and why.

#include <string>

namespace app {

class Quenta2App;

std::u16string FileMessageText(Quenta2App& app, int message, const std::string& path,
                               const std::string& reason = {});

} // namespace app
