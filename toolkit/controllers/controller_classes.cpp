/*
 * Ties seven element kinds to the functions that build their controllers, so that the host can
 * make a controller from the kind alone. Each kind must agree with the one that controller passes
 * to ObjectCtrl, as ButtonCtrl does with kElementSwButton.
 */
#include "toolkit/controllers/controller_classes.h"

#include "toolkit/controllers/button_ctrl.h"
#include "toolkit/controllers/grid_ctrl.h"
#include "toolkit/controllers/knob_ctrl.h"
#include "toolkit/controllers/multi_state_ctrl.h"
#include "toolkit/controllers/prg_bar_ctrl.h"
#include "toolkit/controllers/scroll_bar_ctrl.h"
#include "toolkit/controllers/slider_ctrl.h"
#include "toolkit/host/main_view.h"

namespace toolkit {

void RegisterValueControllerClasses() {
    RegisterControllerClass(kElementSwButton, &CreateButtonCtrl);
    RegisterControllerClass(kElementMultiState, &CreateMultiStateCtrl);
    RegisterControllerClass(kElementGrid, &CreateGridCtrl);
    RegisterControllerClass(kElementPrgBar, &CreatePrgBarCtrl);
    RegisterControllerClass(kElementSlider, &CreateSliderCtrl);
    RegisterControllerClass(kElementKnob, &CreateKnobCtrl);
    RegisterControllerClass(kElementScrollBar, &CreateScrollBarCtrl);
}

} // namespace toolkit
