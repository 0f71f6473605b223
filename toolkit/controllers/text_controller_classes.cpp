/*
 * Maps five element types, text line, edit box, list, combo box and tree view, to the functions
 * that create their controllers; it only fills the factory and makes no controller itself.
 */
#include "toolkit/controllers/text_controller_classes.h"

#include "toolkit/controllers/editbox_ctrl.h"
#include "toolkit/controllers/list_ctrl.h"
#include "toolkit/controllers/text_line_ctrl.h"
#include "toolkit/controllers/tree_view_ctrl.h"
#include "toolkit/host/main_view.h"

namespace toolkit {

void RegisterTextControllerClasses() {
    RegisterControllerClass(kElementTextLine, &CreateTextLineCtrl);
    RegisterControllerClass(kElementEditbox, &CreateEditboxCtrl);
    RegisterControllerClass(kElementList, &CreateListCtrl);
    RegisterControllerClass(kElementCombobox, &CreateComboboxCtrl);
    RegisterControllerClass(kElementTreeView, &CreateTreeViewCtrl);
}

} // namespace toolkit
