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
// form a panel class serving several instances of a frame needs. Names that differ only in
// one number, numbered from 0 or 1 without a gap at consecutive ids, are also one
// ids::IdRun named with N for the number: Column0Name..Column12Name give
// ColumnNName{0xB00, 13}, Select1..Select13 give SelectN{0x600, 13, 1}. Fills *header and
// returns the problems (a name that is no C++ identifier, a name used twice in one frame or
// by two frames, a run whose name an element of its frame has, an element named without a
// decimal ID), each "name:line: text".
std::vector<std::string> BuildIdsHeader(const std::vector<Source>& sources, std::string* header);

} // namespace guicheck
