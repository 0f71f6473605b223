#pragma once
// What the user is told of a filter-settings text before its bands are used.

#include <string>

namespace app {
class Quenta2App;
}

namespace measure {

struct RewReadReport;

// Tells the user what a read could not use: the file's error, or the lines dropped or brought
// into range, in one box. True when the bands read (read is 1) are to be used: there was
// nothing to tell, or the user chose OK.
bool ConfirmRewRead(app::Quenta2App& app, const std::string& path, int read, const RewReadReport& report);

} // namespace measure
