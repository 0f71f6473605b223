#pragma once
// Registers the value controllers with the host's controller factory. Call once, before a
// host is made.

namespace toolkit {

void RegisterValueControllerClasses();

} // namespace toolkit
