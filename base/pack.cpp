/*
 * Reads and builds packs: a plain four-byte entry count, then scrambled entries, each with a
 * fixed-size name, a size and the data. ForEachEntry does the bounds checks for listing and
 * finding in memory, and the two entry readers load and unscramble a whole file before they search
 * it. WalkPack instead streams from the file and holds one entry at a time. BuildPack writes the
 * same layout and refuses names the search could not find or tell apart.
 */
#include "base/pack.h"

#include "base/scramble.h"
#include "base/utf16.h"
#include "base/utilities.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Puts the value together byte by byte, lowest first, so neither the host's byte order nor the
// alignment of p matters. PutU32 is its counterpart.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Calls visit(entry, name, size) for each readable entry; returns whether every entry
// of the count was read. visit returns false to stop early.
template <typename Visit> bool ForEachEntry(const uint8_t* pack, size_t length, Visit visit) {
    if (!pack || length < 4) {
        return false;
    }
    uint32_t count = ReadU32(pack);
    size_t cursor = 4;
    for (uint32_t i = 0; i < count; ++i) {
        // The cursor moves only by lengths already checked against the rest, so it never passes
        // length and this subtraction cannot wrap.
        if (length - cursor < kPackHeadBytes) {
            return false;
        }
        const uint8_t* entry = pack + cursor;
        int32_t size = PackEntrySize(entry);
        if (size < 0) {
            return false;
        }
        auto full = static_cast<size_t>(PackEntryLength(size));
        if (length - cursor < full) {
            return false;
        }
        // A stop asked for by visit counts as success; false is kept for a pack that is cut short
        // or damaged.
        if (!visit(entry, size)) {
            return true;
        }
        cursor += full;
    }
    return true;
}

} // namespace

// Reduces a stored name to what a search compares: "C:\dir\a.txt" gives "a.txt". A name ending in
// a slash, or one whose last dot comes first, such as ".txt", gives an empty key, which means it
// cannot be found.
std::u16string PackEntryKey(std::u16string_view name) {
    if (name.size() >= 2 && name[1] == u':') {
        name.remove_prefix(2);
    }
    size_t slash = name.find_last_of(u"\\/");
    if (slash != std::u16string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    size_t dot = name.rfind(u'.');
    if (name.empty() || dot == 0) {
        return {};
    }
    return std::u16string(name.substr(0, kPackNameChars));
}

// The name ends at the first zero or at the end of its field, so a name that fills the field needs
// no terminator.
std::u16string PackEntryName(const uint8_t* entry) {
    std::u16string name;
    for (size_t i = 0; i + 1 < kPackNameBytes; i += 2) {
        auto c = static_cast<char16_t>(entry[i] | entry[i + 1] << 8);
        if (c == 0) {
            break;
        }
        name += c;
    }
    return name;
}

// A stored size of 2 GB or more comes out negative, which the readers take as damage.
int32_t PackEntrySize(const uint8_t* entry) {
    return static_cast<int32_t>(ReadU32(entry + kPackNameBytes));
}

// The views point into pack, so its buffer must outlive them. For a damaged pack the entries
// before the damage are still returned, and complete tells the difference.
std::vector<PackEntryView> ListPackEntries(const uint8_t* pack, size_t length, bool* complete) {
    std::vector<PackEntryView> entries;
    bool all = ForEachEntry(pack, length, [&](const uint8_t* entry, int32_t size) {
        entries.push_back({PackEntryName(entry), entry + kPackHeadBytes, size});
        return true;
    });
    if (complete) {
        *complete = all;
    }
    return entries;
}

// The first match wins, and found is written only then. Only the stored name is reduced to a key,
// so entryName must be a bare file name: "dir/a.txt" matches nothing.
bool FindPackEntry(const uint8_t* pack, size_t length, std::u16string_view entryName, PackEntryView* found) {
    bool hit = false;
    ForEachEntry(pack, length, [&](const uint8_t* entry, int32_t size) {
        std::u16string name = PackEntryName(entry);
        std::u16string key = PackEntryKey(name);
        if (key.empty() || !U16EqualNoCase(key, entryName)) {
            return true;
        }
        *found = {std::move(name), entry + kPackHeadBytes, size};
        hit = true;
        return false;
    });
    return hit;
}

// The caller owns the array put in outData and frees it with delete[]. With a null outData only
// the size is returned. An empty entry gives 0, the same as a missing one, and outData is not
// written in either case.
int32_t ReadPackEntry(const char16_t* packPath, const char16_t* entryName, uint8_t** outData) {
    uint8_t* raw = nullptr;
    int64_t length = ReadWholeFile(packPath, &raw);
    if (length <= 0) {
        return 0;
    }
    std::unique_ptr<uint8_t[]> file(raw);
    auto size = static_cast<size_t>(length);
    if (size < 4 || !entryName) {
        return 0;
    }
    Unscramble(file.get() + 4, size - 4);
    PackEntryView entry;
    if (!FindPackEntry(file.get(), size, entryName, &entry)) {
        return 0;
    }
    if (outData && entry.size > 0) {
        auto* copy = new (std::nothrow) uint8_t[static_cast<size_t>(entry.size)];
        if (!copy) {
            return 0;
        }
        std::memcpy(copy, entry.data, static_cast<size_t>(entry.size));
        *outData = copy;
    }
    return entry.size;
}

// Uses out both as the buffer for the whole file and for the result, so no second allocation is
// made. Most failures are told only by 0 with out empty, and so is an entry without data.
int32_t ReadPackEntryInto(const char16_t* packPath, const char16_t* entryName, std::vector<uint8_t>* out) {
    if (!out) {
        return 0;
    }
    out->clear();
    if (!packPath || !entryName) {
        return 0;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(NativePath(packPath).c_str(), "rb"), std::fclose);
    if (!file) {
        return 0;
    }
    int64_t length = GetFileLength(file.get());
    if (length < 4) {
        return 0;
    }
    try {
        out->resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // A file that shrank, or a read error, must not pass for a whole pack.
    if (std::fread(out->data(), 1, out->size(), file.get()) != out->size()) {
        out->clear();
        return 0;
    }
    Unscramble(out->data() + 4, out->size() - 4);
    PackEntryView entry;
    if (!FindPackEntry(out->data(), out->size(), entryName, &entry) || entry.size <= 0) {
        out->clear();
        return 0;
    }
    // The entry lies further on in the same buffer and may overlap its new place, hence memmove.
    // The resize must come after it, while entry.data still points at whole data.
    std::memmove(out->data(), entry.data, static_cast<size_t>(entry.size));
    out->resize(static_cast<size_t>(entry.size));
    return entry.size;
}

int32_t WalkPack(const char16_t* packPath, const PackEntryAccept& accept, int32_t maxEntries,
                 bool* complete) {
    if (complete) {
        *complete = false;
    }
    if (!packPath) {
        return 0;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(NativePath(packPath).c_str(), "rb"), std::fclose);
    if (!file) {
        return 0;
    }
    int64_t fileLength = GetFileLength(file.get());
    uint8_t countBytes[4];
    if (std::fread(countBytes, 1, 4, file.get()) != 4) {
        return 0;
    }
    uint32_t count = ReadU32(countBytes);
    int64_t position = 4;
    uint8_t head[kPackShortestEntry];
    std::vector<uint8_t> entry;
    int32_t kept = 0;
    uint32_t i = 0;
    // A stop at maxEntries leaves i below count, so complete is false as it is after damage: with
    // 5 entries and a limit of 3, i ends at 3.
    for (; i < count && static_cast<int64_t>(i) < maxEntries; ++i) {
        if (std::fread(head, 1, sizeof head, file.get()) != sizeof head) {
            break;
        }
        Unscramble(head, sizeof head);
        int32_t size = PackEntrySize(head);
        if (size < 0) {
            break;
        }
        int64_t full = PackEntryLength(size);
        // The size drives the allocation: it must not run past the end of the file.
        if (full > fileLength - position) {
            break;
        }
        try {
            entry.resize(static_cast<size_t>(full));
        } catch (const std::bad_alloc&) {
            break;
        }
        // The head is already unscrambled, so it is copied in and only the rest is read and
        // unscrambled; a second pass over the head would spoil it.
        std::memcpy(entry.data(), head, sizeof head);
        size_t rest = static_cast<size_t>(full) - sizeof head;
        if (std::fread(entry.data() + sizeof head, 1, rest, file.get()) != rest) {
            break;
        }
        // The whole entry unscrambles on its own: it starts a multiple of 16 bytes in.
        Unscramble(entry.data() + sizeof head, rest);
        // The callback gets the entry with its head. The buffer is used again for the next entry,
        // so a callback that keeps data must copy it.
        if (accept(entry.data(), entry.size())) {
            ++kept;
        }
        position += full;
    }
    if (complete) {
        *complete = i == count;
    }
    return kept;
}

// The first pass checks every file and adds up the size, the second writes. A refusal therefore
// leaves out untouched and sets error, which must not be null.
bool BuildPack(const std::vector<PackFile>& files, std::vector<uint8_t>* out, std::string* error) {
    std::vector<std::u16string> keys;
    size_t total = 4;
    for (const PackFile& f : files) {
        std::string shown = Utf16ToUtf8(f.name);
        if (f.name.size() > kPackNameChars || f.name.find(u'\0') != std::u16string::npos) {
            *error = "name too long or holding a zero character: " + shown;
            return false;
        }
        std::u16string key = PackEntryKey(f.name);
        if (key.empty()) {
            *error = "name without a file name, it could never be found: " + shown;
            return false;
        }
        // Keys are compared, not full names: "a\x.bin" and "b\X.BIN" collide, and a search would
        // only ever reach the first.
        for (const auto& other : keys) {
            if (U16EqualNoCase(other, key)) {
                *error = "two entries would be found as " + Utf16ToUtf8(key) + " (" + shown + ")";
                return false;
            }
        }
        keys.push_back(key);
        // The size field is read back as a signed 32-bit number, so 2 GB would turn negative and
        // make the entry unreadable.
        if (f.data.size() >= (size_t{1} << 31)) {
            *error = "file too large for a pack: " + shown;
            return false;
        }
        total += static_cast<size_t>(PackEntryLength(static_cast<int64_t>(f.data.size())));
    }
    // Starts zeroed, which ends short names and fills the padding without further writes.
    std::vector<uint8_t> pack(total, 0);
    PutU32(pack.data(), static_cast<uint32_t>(files.size()));
    size_t cursor = 4;
    for (const PackFile& f : files) {
        uint8_t* entry = pack.data() + cursor;
        for (size_t i = 0; i < f.name.size(); ++i) {
            entry[2 * i] = static_cast<uint8_t>(f.name[i]);
            entry[2 * i + 1] = static_cast<uint8_t>(f.name[i] >> 8);
        }
        PutU32(entry + kPackNameBytes, static_cast<uint32_t>(f.data.size()));
        if (!f.data.empty()) {
            std::memcpy(entry + kPackHeadBytes, f.data.data(), f.data.size());
        }
        cursor += static_cast<size_t>(PackEntryLength(static_cast<int64_t>(f.data.size())));
    }
    // The count stays plain, as the readers take it without unscrambling it.
    Scramble(pack.data() + 4, pack.size() - 4);
    *out = std::move(pack);
    return true;
}
