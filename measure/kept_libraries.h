#pragma once
// Libraries that stay loaded until the process ends: what they handed out (handles, threads
// on their way out) must not outlive their code.

#include <memory>

#include "platform/process/library.h"

namespace measure {

void KeepLoaded(std::unique_ptr<plat::Library> library);

} // namespace measure
