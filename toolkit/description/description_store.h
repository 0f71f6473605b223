#pragma once
// The GUI description as the last start read it, kept in a file of the user's cache folder: a start
// whose description has not changed takes the records from there instead of parsing the XML again:
// that takes about half the processor time of the parse, and the GUI thread, which waited for the
// parse, no longer waits. The file is bound to the description's bytes by their size and hash, and
// to the reader by a hash of the reader's own sources, made as the program is built; a file made
// for other bytes or another reader, or one that does not hold together or whose content does not
// match its hash (it is written without a flush to the disk and may come back damaged after a
// crash), is not used, and the start parses and writes it again.
//
// Layout (native byte order: the file never leaves its machine):
//   0   8    "QHDDESC" and 1
//   8   4    layout version (1)
//   12  4    zero
//   16  8    reader hash
//   24  8    size of the description's bytes
//   32  8    hash of the description's bytes (ContentHash)
//   40  8    size of the records
//   48  8    hash of the records (ContentHash)
//   56  8    zero
//   64       the records (EncodeDescription)

#include "toolkit/description/description_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

inline constexpr size_t kKeptDescriptionHeadBytes = 64;

// The description and its report as the file holds them.
std::vector<uint8_t> EncodeDescription(const GuiDescription& description, const DescriptionReport& report);
// The reverse; false, with both left empty, when the bytes do not hold together.
bool DecodeDescription(const uint8_t* data, size_t size, GuiDescription* description,
                       DescriptionReport* report);

// The kept records of the description whose bytes are source; false when there are none for them.
bool ReadKeptDescription(const std::string& path, const uint8_t* source, size_t sourceSize,
                         GuiDescription* description, DescriptionReport* report);
// Keeps the records parsed from source. Written only when they read back equal to what was
// parsed, so that no field the file does not carry ever comes back as its default. True when
// written.
bool KeepDescription(const std::string& path, const uint8_t* source, size_t sourceSize,
                     const GuiDescription& description, const DescriptionReport& report);

} // namespace toolkit
