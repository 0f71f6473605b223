#pragma once
// Registers the view classes of this folder with the host's view factory. Call once,
// before a host is made.

namespace toolkit {

void RegisterValueViewClasses();

} // namespace toolkit
