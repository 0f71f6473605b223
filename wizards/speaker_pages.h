#pragma once
// The output pages of the setup wizards: which speakers the car has, which of them share an
// output through a passive crossover, and which unit channel each output uses.

#include "app/panel_table.h"

namespace app::wizard {

PageCreateFn SelectSpeakerFactory();
PageCreateFn SelectXoSpeakerFactory();
PageCreateFn SelectIndexChFactory();

} // namespace app::wizard
