#pragma once
// Writes the control ids of the GUI description as C++ constants, so that a panel names its
// controls by the description's "Name" attributes and a misspelt or missing name fails the
// build instead of leaving a dead control.

#include <string>
#include <vector>

#include "tools/qhd-gui/description_check.h"

namespace guicheck {

// For every frame with a Name, a namespace ids::<frame name> holding kFrame (the frame's id)
// and one constant per named element below it: its id as an offset from the frame's id, the
// form a panel class serving several instances of a frame needs. Fills *header and returns
// the problems (a name that is no C++ identifier, a name used twice in one frame or by two
// frames, an element named without a decimal ID), each "name:line: text".
std::vector<std::string> BuildIdsHeader(const std::vector<Source>& sources, std::string* header);

} // namespace guicheck
