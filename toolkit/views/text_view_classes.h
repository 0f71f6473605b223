#pragma once
// Registers the list, combo box, edit box and tree view classes with the host's view
// factory. Call once, before a host is made.

namespace toolkit {

void RegisterTextViewClasses();

} // namespace toolkit
