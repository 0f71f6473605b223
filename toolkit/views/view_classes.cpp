/*
 * Pairs seven element type constants with the functions that create their views, which is how the
 * host can build a view from an element's type.
 */
#include "toolkit/views/view_classes.h"

#include "toolkit/host/main_view.h"
#include "toolkit/views/knob_object.h"
#include "toolkit/views/layout_object.h"
#include "toolkit/views/multi_state_object.h"
#include "toolkit/views/prg_bar_object.h"
#include "toolkit/views/scroll_bar_object.h"
#include "toolkit/views/slider_object.h"
#include "toolkit/views/text_line_object.h"

namespace toolkit {

// Only function addresses are handed over, so no view is created here. A further class needs its
// header above and one line here.
void RegisterValueViewClasses() {
    RegisterViewClass(kElementMultiState, &CreateMultiStateObject);
    RegisterViewClass(kElementTextLine, &CreateTextLineObject);
    RegisterViewClass(kElementLayout, &CreateLayoutObject);
    RegisterViewClass(kElementPrgBar, &CreatePrgBarObject);
    RegisterViewClass(kElementSlider, &CreateSliderObject);
    RegisterViewClass(kElementKnob, &CreateKnobObject);
    RegisterViewClass(kElementScrollBar, &CreateScrollBarObject);
}

} // namespace toolkit
