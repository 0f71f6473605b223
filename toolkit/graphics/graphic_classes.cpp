/*
 * Ties element type numbers to the Create functions of their views and controllers. Each call
 * passes a function pointer and builds no object, and a type's two halves are registered
 * independently under the same number.
 */
#include "toolkit/graphics/graphic_classes.h"

#include "toolkit/controllers/chart_ctrl.h"
#include "toolkit/controllers/ctrl_points_ctrl.h"
#include "toolkit/controllers/line_ctrl.h"
#include "toolkit/controllers/mixer_ctrl.h"
#include "toolkit/host/main_view.h"
#include "toolkit/views/chart_object.h"
#include "toolkit/views/ctrl_points_object.h"
#include "toolkit/views/line_object.h"
#include "toolkit/views/media_grid_object.h"
#include "toolkit/views/mixer_object.h"

namespace toolkit {

void RegisterGraphicClasses() {
    RegisterViewClass(kElementChart, &ChartObject::Create);
    RegisterViewClass(kElementCtrlPoints, &CtrlPointsObject::Create);
    RegisterControllerClass(kElementChart, &ChartCtrl::Create);
    RegisterControllerClass(kElementCtrlPoints, &CtrlPointsCtrl::Create);
    RegisterViewClass(kElementLine, &LineObject::Create);
    RegisterControllerClass(kElementLine, &LineCtrl::Create);
    // Connections get a controller here but no view class of their own.
    RegisterControllerClass(kElementConnection, &ConnectionCtrl::Create);
    RegisterViewClass(kElementMixerBlock, &MixerObject::Create);
    // The grid is the reverse case: a view class and no controller here.
    RegisterViewClass(kElementGrid, &MediaGridObject::Create);
    RegisterControllerClass(kElementMixerBlock, &MixerCtrl::Create);
}

} // namespace toolkit
