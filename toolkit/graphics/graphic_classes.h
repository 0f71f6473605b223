#pragma once
// Registers the graphic view and controller classes with the host's factories: chart (15),
// control points (16), media grid (4), line (13), connection (14) and mixer (19).

namespace toolkit {

void RegisterGraphicClasses();

} // namespace toolkit
