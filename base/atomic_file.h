#pragma once
// The one way the program replaces a file: the bytes go to a temporary file in the same
// folder, are flushed, and the temporary file is renamed over the target. A failure at
// any step leaves the old file as it was and removes the temporary file. After a write,
// temporary files of the same target left by writers that died (older than a minute) are
// removed.

#include <cstddef>
#include <string>

// Returns 0, or the errno value of the step that failed. A new file gets the mode
// 0644; a file that exists keeps its mode.
int WriteFileAtomic(const std::string& path, const void* data, size_t size);
