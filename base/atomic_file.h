#pragma once
// The one way the program replaces a file: the bytes go to a temporary file in the same
// folder, are flushed (unless the caller says otherwise), and the temporary file is renamed
// over the target. A failure at any step leaves the old file as it was and removes the
// temporary file. After a write, temporary files of the same target left by writers that died
// (older than a minute) are removed.

#include <cstddef>
#include <string>

// Returns 0, or the errno value of the step that failed. A new file gets the mode
// 0644; a file that exists keeps its mode. synced false leaves out the flush to the disk, for a
// file that can be made again and checks its own content (a cache): a flush can stall for
// seconds while the disk is busy, and such a file is written as the program ends.
int WriteFileAtomic(const std::string& path, const void* data, size_t size, bool synced = true);
