#pragma once
// Registers the text, list, combo box, edit box and tree controllers with the host's
// controller factory. Call once, before a host is made.

namespace toolkit {

void RegisterTextControllerClasses();

} // namespace toolkit
