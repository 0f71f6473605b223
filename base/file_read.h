#pragma once
// The one way the program reads a file a user or a setting names: only a regular file is
// read, whole and up to a bound. A folder, a device, a pipe or a file beyond the bound is
// refused with its reason; nothing here throws.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Result of ReadRegularFile for a path that names something other than a regular file or a
// folder (a device, a pipe, a socket). Other results are errno values (EISDIR for a folder,
// EFBIG for a file beyond the bound).
inline constexpr int kFileNotRegular = -1;

// Returns 0 with the whole file in out, or the reason it was not read (out then empty).
int ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* out);
int ReadRegularFile(const std::string& path, size_t maxBytes, std::string* out);

// The reason of a failed read or write as a user reads it ("Permission denied").
std::string FileErrorText(int error);
