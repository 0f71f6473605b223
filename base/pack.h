#pragma once
// Packs: a plain little-endian 32-bit entry count, then entries back to back, all
// scrambled as one buffer from byte 4 to the end. An entry (after unscrambling) is
//   0    522  name: UTF-16LE, zero-terminated inside the field (at most 260 characters)
//   522  8    size: signed 64-bit, only the low 32 bits are used
//   530  size data
//   ...       filler up to PackEntryLength(size), never empty
// Entries are found by file name plus extension, without regard to ASCII case.
//
// Readers never read past the file or buffer: an entry that would end beyond it, or a
// negative size, ends the walk or lookup there.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kPackNameBytes = 522;
inline constexpr size_t kPackNameChars = 260;
inline constexpr size_t kPackHeadBytes = 530;
inline constexpr size_t kPackShortestEntry = 544;

// Full length of an entry holding size data bytes: a multiple of 16, 544 at least.
constexpr int64_t PackEntryLength(int64_t size) {
    return ((static_cast<int64_t>(kPackHeadBytes) + size) & ~int64_t{15}) + 16;
}

// The lookup key of a stored name: file name and extension without drive or folder
// part; empty when the file name before the extension is empty.
std::u16string PackEntryKey(std::u16string_view storedName);

// Looks up entryName (file name with extension, no folder part) in the pack file.
// Returns the entry's size, or 0 when the pack or the entry is missing. When the
// entry is found with a size above 0 and outData is given, *outData receives a copy
// of its data (new[]; release with delete[]); otherwise *outData is left as it was.
int32_t ReadPackEntry(const char16_t* packPath, const char16_t* entryName, uint8_t** outData);
// The same, the data left in *out (empty when there is none): the file is read into *out and
// the entry moved to its front, so a large entry is not copied into fresh memory again.
int32_t ReadPackEntryInto(const char16_t* packPath, const char16_t* entryName, std::vector<uint8_t>* out);

// Walks the pack file entry by entry, holding one entry in memory at a time, and hands
// each whole entry (name, size, data and filler, unscrambled) to accept. Stops after
// maxEntries entries. Returns the number of entries that accept kept (returned true for).
// *complete (when given) says whether every entry of the count was read.
using PackEntryAccept = std::function<bool(const uint8_t* entry, size_t length)>;
int32_t WalkPack(const char16_t* packPath, const PackEntryAccept& accept, int32_t maxEntries = INT32_MAX,
                 bool* complete = nullptr);

// Name (up to its terminator) and size of a whole unscrambled entry, as handed out by
// WalkPack.
std::u16string PackEntryName(const uint8_t* entry);
int32_t PackEntrySize(const uint8_t* entry);

// One entry of a pack held in memory.
struct PackEntryView {
    std::u16string name;
    const uint8_t* data = nullptr;
    int32_t size = 0;
};

// The readable entries of a whole pack already unscrambled from byte 4, in order.
// *complete (when given) says whether all entries of the count were read.
std::vector<PackEntryView> ListPackEntries(const uint8_t* pack, size_t length, bool* complete = nullptr);

// The first entry of an unscrambled pack whose key matches entryName.
bool FindPackEntry(const uint8_t* pack, size_t length, std::u16string_view entryName, PackEntryView* found);

// One file for BuildPack: its stored name and bytes.
struct PackFile {
    std::u16string name;
    std::vector<uint8_t> data;
};

// Builds a scrambled pack of the files in order (filler bytes are zero). Fails, with a
// message, for a name longer than 260 characters or holding a zero character, a name
// without a lookup key, two names with the same key, or data of 2^31 bytes or more.
bool BuildPack(const std::vector<PackFile>& files, std::vector<uint8_t>* out, std::string* error);
