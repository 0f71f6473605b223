/*
 * Resolves a message number to its text: the application's answer unchanged, or without an
 * application the built-in text or a blank.
 */
#include "measure/panel_messages.h"

#include "app/built_in_texts.h"
#include "app/quenta2_app.h"

namespace measure {

std::u16string PanelMessageText(app::Quenta2App* application, int message) {
    if (application)
        return application->MessageText(message);
    const char16_t* own = app::ProgramMessageText(message);
    return own ? own : u" ";
}

} // namespace measure
