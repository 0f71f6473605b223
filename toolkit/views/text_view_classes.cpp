/*
 * Ties four element types to the functions that create their views, so the view factory can build
 * a list, combo box, edit box or tree from its type alone.
 */
#include "toolkit/views/text_view_classes.h"

#include "toolkit/host/main_view.h"
#include "toolkit/views/combobox_object.h"
#include "toolkit/views/editbox_object.h"
#include "toolkit/views/list_object.h"
#include "toolkit/views/tree_view_object.h"

namespace toolkit {

void RegisterTextViewClasses() {
    RegisterViewClass(kElementList, &CreateListObject);
    RegisterViewClass(kElementCombobox, &CreateComboboxObject);
    RegisterViewClass(kElementEditbox, &CreateEditboxObject);
    RegisterViewClass(kElementTreeView, &CreateTreeViewObject);
}

} // namespace toolkit
