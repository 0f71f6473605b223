/*
 * Decides whether bands just read may be used, asking the user only when something was lost or
 * altered. A file error comes first, then a clean read passes without a box, and otherwise the
 * notes are listed.
 */
#include "measure/rew_read_confirm.h"

#include "app/file_message.h"
#include "app/quenta2_app.h"
#include "base/file_read.h"
#include "base/utf16.h"
#include "measure/rew_filter_settings.h"
#include "platform/controls/message_box.h"

namespace measure {

bool ConfirmRewRead(app::Quenta2App& app, const std::string& path, int read, const RewReadReport& report) {
    if (report.fileError) {
        app.ShowMessage(10, app::kIconError, 0,
                        app::FileMessageText(app, 10, path, FileErrorText(report.fileError)));
        return false;
    }
    // Without notes read alone decides, and no box appears.
    if (report.notes.empty())
        return read != 0;
    std::string text = read ? "Not every filter of " + path + " can be taken as it stands:\n"
                            : "No filter of " + path + " can be imported:\n";
    for (const std::string& note : report.notes)
        text += "\n" + note;
    if (report.notesLeftOut)
        text += "\n... and " + std::to_string(report.notesLeftOut) + " more";
    // With no band left there is nothing to choose, so the box has OK only and the answer is
    // false.
    if (!read) {
        plat::MessageBox(app.GetHwnd(), Utf8ToUtf16(text), app.LabelText(0),
                         plat::mb::Ok | plat::mb::IconWarning);
        return false;
    }
    text += "\n\nImport the rest as shown?";
    return plat::MessageBox(app.GetHwnd(), Utf8ToUtf16(text), app.LabelText(0),
                            plat::mb::OkCancel | plat::mb::IconWarning) == plat::kIdOk;
}

} // namespace measure
