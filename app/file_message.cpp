/*
 * Joins the message's text, a blank line and the path, then adds the reason on its own line unless
 * it is empty.
 */
#include "app/file_message.h"

#include "app/quenta2_app.h"
#include "base/utf16.h"

namespace app {

std::u16string FileMessageText(Quenta2App& app, int message, const std::string& path,
                               const std::string& reason) {
    std::u16string text = app.MessageText(message) + u"\n\n" + Utf8ToUtf16(path);
    if (!reason.empty())
        text += u"\n" + Utf8ToUtf16(reason);
    return text;
}

} // namespace app
