#pragma once
// Every view and controller kind the shipped descriptions may name, as the program registers
// them before it builds its frames.

#include "toolkit/controllers/controller_classes.h"
#include "toolkit/controllers/text_controller_classes.h"
#include "toolkit/graphics/graphic_classes.h"
#include "toolkit/views/text_view_classes.h"
#include "toolkit/views/view_classes.h"

namespace testgui {

inline void RegisterToolkitClasses() {
    toolkit::RegisterValueViewClasses();
    toolkit::RegisterValueControllerClasses();
    toolkit::RegisterTextViewClasses();
    toolkit::RegisterTextControllerClasses();
    toolkit::RegisterGraphicClasses();
}

} // namespace testgui
