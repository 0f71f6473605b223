#include "base/settings.h"

#include "base/ascii_case.h"
#include "base/atomic_file.h"
#include "base/utf16.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

constexpr char16_t kSettingsKey[] = u"SOFTWARE\\Corvane\\QuentaHD";
constexpr char kFileName[] = "settings.ini";
constexpr char kLockName[] = ".settings.lock";
constexpr int32_t kNothingReported = 10;

// Serialises writers of this process; the lock file does the same across processes
// (flock locks are per open file, so threads would not exclude each other with it).
std::mutex gWriteMutex;
// Guards the parsed file below; taken after gWriteMutex and the file lock, never before.
std::mutex gCacheMutex;

// A value as the registry would hold it: a 32-bit number or a terminated UTF-16 text.
struct StoredValue {
    bool isNumber = false;
    int32_t number = 0;
    std::u16string text;

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> bytes;
        if (isNumber) {
            auto u = static_cast<uint32_t>(number);
            for (int i = 0; i < 4; ++i) {
                bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
            }
        } else {
            for (char16_t c : text) {
                bytes.push_back(static_cast<uint8_t>(c));
                bytes.push_back(static_cast<uint8_t>(c >> 8));
            }
            bytes.push_back(0);
            bytes.push_back(0);
        }
        return bytes;
    }
};

struct Entry {
    std::u16string name;
    StoredValue value;
};

using Lines = std::vector<std::string>;

std::string SettingsFolder() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            return {};
        }
        base = std::string(home) + "/.config";
    }
    return base + "/Corvane/QuentaHD";
}

void AppendHexEscape(std::string& out, char16_t c) {
    static const char kHex[] = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHex[(c >> shift) & 0xF];
    }
}

std::string Escape(std::u16string_view text, bool isName) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        bool high = c >= 0xD800 && c <= 0xDBFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += Utf16ToUtf8(text.substr(i, 2));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            AppendHexEscape(out, c);
        } else if (c == u'\\') {
            out += "\\\\";
        } else if (c == u'\n') {
            out += "\\n";
        } else if (c == u'\r') {
            out += "\\r";
        } else if (c == u'\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            AppendHexEscape(out, c);
        } else if (isName && (c == u'=' || (i == 0 && (c == u'[' || c == u'#' || c == u';')))) {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += Utf16ToUtf8(text.substr(i, 1));
        }
    }
    return out;
}

bool Unescape(std::string_view in, std::u16string* out) {
    std::string plain; // UTF-8 run waiting to be converted
    std::u16string result;
    auto flush = [&]() {
        std::u16string part;
        if (!Utf8ToUtf16Strict(plain, &part)) {
            return false;
        }
        result += part;
        plain.clear();
        return true;
    };
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            plain += in[i];
            continue;
        }
        if (++i >= in.size()) {
            return false;
        }
        char e = in[i];
        switch (e) {
        case '\\':
        case '=':
        case '[':
        case '#':
        case ';':
            plain += e;
            break;
        case 'n':
            plain += '\n';
            break;
        case 'r':
            plain += '\r';
            break;
        case 't':
            plain += '\t';
            break;
        case 'u': {
            if (i + 4 >= in.size()) {
                return false;
            }
            char16_t unit = 0;
            for (size_t k = 1; k <= 4; ++k) {
                char h = in[i + k];
                int digit = (h >= '0' && h <= '9')   ? h - '0'
                            : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                            : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                                                     : -1;
                if (digit < 0) {
                    return false;
                }
                unit = static_cast<char16_t>(unit * 16 + digit);
            }
            if (!flush()) {
                return false;
            }
            result += unit;
            i += 4;
            break;
        }
        default:
            return false;
        }
    }
    if (!flush()) {
        return false;
    }
    *out = std::move(result);
    return true;
}

bool ParseSectionLine(std::string_view line, std::u16string* key) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') {
        return false;
    }
    return Unescape(line.substr(1, line.size() - 2), key);
}

bool ParseEntryLine(std::string_view line, Entry* entry) {
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') {
        return false;
    }
    size_t eq = 0;
    while (eq < line.size() && line[eq] != '=') {
        eq += line[eq] == '\\' ? 2 : 1;
    }
    if (eq >= line.size()) {
        return false;
    }
    if (!Unescape(line.substr(0, eq), &entry->name)) {
        return false;
    }
    std::string_view rest = line.substr(eq + 1);
    if (rest.starts_with("dword:")) {
        std::string digits(rest.substr(6));
        if (digits.empty()) {
            return false;
        }
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(digits.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || v < INT32_MIN || v > UINT32_MAX) {
            return false;
        }
        entry->value.isNumber = true;
        entry->value.number = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    if (rest.starts_with("sz:")) {
        entry->value.isNumber = false;
        return Unescape(rest.substr(3), &entry->value.text);
    }
    return false;
}

std::string FormatEntry(const Entry& entry) {
    std::string line = Escape(entry.name, true) + "=";
    if (entry.value.isNumber) {
        line += "dword:" + std::to_string(entry.value.number);
    } else {
        line += "sz:" + Escape(entry.value.text, false);
    }
    return line;
}

// Reads an open file's lines; returns 0 or an errno value.
int ReadLines(int fd, Lines* lines) {
    lines->clear();
    std::string content;
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            break;
        }
        content.append(chunk, static_cast<size_t>(n));
    }
    // Editors may save with a byte-order mark; it is not part of the first line.
    size_t start = content.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (start < content.size()) {
        size_t nl = content.find('\n', start);
        if (nl == std::string::npos) {
            nl = content.size();
        }
        std::string_view line(content.data() + start, nl - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines->emplace_back(line);
        start = nl + 1;
    }
    return 0;
}

std::optional<size_t> FindSection(const Lines& lines, std::u16string_view key) {
    std::u16string name;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (ParseSectionLine(lines[i], &name) && U16EqualNoCase(name, key)) {
            return i;
        }
    }
    return std::nullopt;
}

size_t SectionEnd(const Lines& lines, size_t header) {
    std::u16string name;
    size_t i = header + 1;
    while (i < lines.size() && !ParseSectionLine(lines[i], &name)) {
        ++i;
    }
    return i;
}

std::u16string FoldName(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded) {
        c = AsciiLower(c);
    }
    return folded;
}

// The file as lines, with the values of the settings key's section looked up by folded
// name: parsed once per version of the file instead of on every call.
struct Parsed {
    Lines lines;
    std::optional<size_t> header; // the first section line of the key
    size_t end = 0;               // the line after that section
    struct Slot {
        size_t line;
        StoredValue value;
    };
    std::unordered_map<std::u16string, Slot> values; // the first line of each name

    void Index() {
        values.clear();
        header = FindSection(lines, kSettingsKey);
        if (!header) {
            return;
        }
        end = SectionEnd(lines, *header);
        for (size_t i = *header + 1; i < end; ++i) {
            Entry entry;
            if (ParseEntryLine(lines[i], &entry)) {
                values.try_emplace(FoldName(entry.name), Slot{i, std::move(entry.value)});
            }
        }
    }

    const StoredValue* Find(std::u16string_view name) const {
        auto it = values.find(FoldName(name));
        return it == values.end() ? nullptr : &it->second.value;
    }

    // The section of the settings key, appended when the file has none.
    void EnsureSection() {
        if (!header) {
            lines.push_back("[" + Escape(kSettingsKey, false) + "]");
            header = lines.size() - 1;
            end = lines.size();
            values.clear();
        }
    }

    // Replaces the value's line, or adds one at the section's end.
    void Put(const Entry& entry) {
        EnsureSection();
        auto [it, added] = values.try_emplace(FoldName(entry.name), Slot{end, entry.value});
        if (added) {
            // Only lines after the section move: no indexed line does.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), FormatEntry(entry));
            ++end;
        } else {
            lines[it->second.line] = FormatEntry(entry);
            it->second.value = entry.value;
        }
    }
};

// What tells one version of the file from another: a replacing write makes a new inode,
// one in place changes the size or the times.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};

    static FileStamp Of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

int64_t Nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// File times come from a clock that ticks every few milliseconds (every second or two on
// some file systems): a write in the same tick as the version read could leave the stamp
// as it was. A version is trusted only once it is older than a tick when it was read;
// younger ones are read again next time.
bool StampSettled(const FileStamp& stamp, const timespec& readAt) {
    const bool wholeSeconds = stamp.modified.tv_nsec == 0 && stamp.changed.tv_nsec == 0;
    const int64_t tick = wholeSeconds ? 2000000000 : 50000000;
    const int64_t newest = std::max(Nanoseconds(stamp.modified), Nanoseconds(stamp.changed));
    return Nanoseconds(readAt) - newest > tick;
}

struct Cache {
    std::string path;
    bool valid = false;
    bool settled = false;
    FileStamp stamp;
    Parsed parsed;
};
Cache gCache; // guarded by gCacheMutex

// Brings the cache up to the file at path; gCacheMutex held. Returns 0 or an errno value;
// *exists says whether the file is there (a missing file is an empty one).
int RefreshCache(const std::string& path, bool* exists) {
    *exists = false;
    timespec readAt{};
    clock_gettime(CLOCK_REALTIME, &readAt);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        gCache.valid = false;
        gCache.parsed = Parsed{};
        return err == ENOENT ? 0 : err;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        gCache.valid = false;
        return err;
    }
    *exists = true;
    const FileStamp stamp = FileStamp::Of(st);
    if (gCache.valid && gCache.settled && gCache.path == path && gCache.stamp == stamp) {
        close(fd);
        return 0;
    }
    gCache.valid = false;
    int err = ReadLines(fd, &gCache.parsed.lines);
    close(fd);
    if (err != 0) {
        gCache.parsed = Parsed{};
        return err;
    }
    gCache.parsed.Index();
    gCache.path = path;
    gCache.stamp = stamp;
    gCache.settled = StampSettled(stamp, readAt);
    gCache.valid = true;
    return 0;
}

int MakeFolders(const std::string& folder) {
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos == folder.size() || folder[pos] == '/') {
            std::string part = folder.substr(0, pos);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                return errno;
            }
        }
    }
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        return errno;
    }
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Writes the lines to a temporary file beside path and renames it over path.
int ReplaceFile(const std::string& path, const Lines& lines) {
    std::string content;
    for (const auto& line : lines) {
        content += line;
        content += '\n';
    }
    return WriteFileAtomic(path, content.data(), content.size());
}

// Runs edit over the current file with every other writer shut out; writes the file when
// edit returns true. Returns 0 or the errno value of the step that failed.
int UpdateSettings(const std::function<bool(Parsed&)>& edit) {
    std::string folder = SettingsFolder();
    if (folder.empty()) {
        return ENOENT;
    }
    std::lock_guard<std::mutex> guard(gWriteMutex);
    if (int err = MakeFolders(folder)) {
        return err;
    }
    std::string lockPath = folder + "/" + kLockName;
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        return errno;
    }
    int err = 0;
    while (flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            err = errno;
            break;
        }
    }
    if (err == 0) {
        std::string path = folder + "/" + kFileName;
        std::lock_guard<std::mutex> cacheGuard(gCacheMutex);
        bool exists;
        err = RefreshCache(path, &exists);
        if (err == 0 && edit(gCache.parsed)) {
            err = ReplaceFile(path, gCache.parsed.lines);
            // The cache now holds what was written. Other writers wait for the lock and
            // replace the file, so the stamp read here is of our own version.
            struct stat st {};
            if (err == 0 && stat(path.c_str(), &st) == 0) {
                gCache.path = path;
                gCache.stamp = FileStamp::Of(st);
                gCache.settled = true;
                gCache.valid = true;
            } else {
                gCache.valid = false;
            }
        }
    }
    close(lockFd); // also drops the flock
    return err;
}

int32_t SetValue(const char16_t* name, const StoredValue& value) {
    Entry entry{name ? std::u16string(name) : std::u16string(), value};
    return UpdateSettings([&](Parsed& parsed) {
        // A value that is there already leaves the file alone: every write is flushed to the
        // disk, and some values are set again at every start.
        if (const StoredValue* now = parsed.Find(entry.name);
            now && now->isNumber == value.isNumber &&
            (value.isNumber ? now->number == value.number : now->text == value.text))
            return false;
        parsed.Put(entry);
        return true;
    });
}

enum class Lookup { NoKey, NoValue, Found };

Lookup ReadValue(std::u16string_view name, StoredValue* value) {
    std::string folder = SettingsFolder();
    if (folder.empty()) {
        return Lookup::NoKey;
    }
    std::lock_guard<std::mutex> guard(gCacheMutex);
    bool exists;
    if (RefreshCache(folder + "/" + kFileName, &exists) != 0 || !exists || !gCache.parsed.header) {
        return Lookup::NoKey;
    }
    const StoredValue* found = gCache.parsed.Find(name);
    if (!found) {
        return Lookup::NoValue;
    }
    *value = *found;
    return Lookup::Found;
}

// A value of at most four bytes lands over the default's bytes, as the registry's
// fixed-size read does; returns false for larger values.
bool NumberFromBytes(const StoredValue& value, int32_t defaultValue, int32_t* result) {
    std::vector<uint8_t> bytes = value.Bytes();
    if (bytes.size() > 4) {
        return false;
    }
    auto u = static_cast<uint32_t>(defaultValue);
    for (size_t i = 0; i < bytes.size(); ++i) {
        u = (u & ~(0xFFu << (8 * i))) | (static_cast<uint32_t>(bytes[i]) << (8 * i));
    }
    *result = static_cast<int32_t>(u);
    return true;
}

} // namespace

std::string GetSettingsFilePath() {
    std::string folder = SettingsFolder();
    return folder.empty() ? std::string() : folder + "/" + kFileName;
}

int32_t GetRegistryString(const char16_t* name, char16_t* buffer, int32_t length) {
    StoredValue value;
    if (ReadValue(name ? name : u"", &value) != Lookup::Found) {
        return kNothingReported;
    }
    std::vector<uint8_t> bytes = value.Bytes();
    int64_t room = length > 0 ? 2 * static_cast<int64_t>(length) : 0;
    if (static_cast<int64_t>(bytes.size()) <= room && buffer) {
        // Copied through a zeroed scratch buffer as the registry read does, then as text.
        std::vector<char16_t> scratch(static_cast<size_t>(length), 0);
        std::memcpy(scratch.data(), bytes.data(), bytes.size());
        int32_t n = 0;
        while (n < length - 1 && scratch[static_cast<size_t>(n)] != 0) {
            buffer[n] = scratch[static_cast<size_t>(n)];
            ++n;
        }
        buffer[n] = 0;
    }
    return static_cast<int32_t>(bytes.size());
}

int32_t GetRegistryInt(const char16_t* name, int32_t defaultValue) {
    std::u16string key = name ? name : u"";
    StoredValue value;
    int32_t result = defaultValue;
    switch (ReadValue(key, &value)) {
    case Lookup::NoKey:
        return defaultValue;
    case Lookup::Found:
        // A text too long to be a number is left alone rather than overwritten.
        NumberFromBytes(value, defaultValue, &result);
        return result;
    case Lookup::NoValue:
        break;
    }
    // Look again under the lock: another writer may have stored the value meanwhile.
    UpdateSettings([&](Parsed& parsed) {
        if (!parsed.header) {
            return false;
        }
        if (const StoredValue* current = parsed.Find(key)) {
            NumberFromBytes(*current, defaultValue, &result);
            return false;
        }
        StoredValue number;
        number.isNumber = true;
        number.number = defaultValue;
        parsed.Put(Entry{key, number});
        return true;
    });
    return result;
}

int32_t SetRegistryString(const char16_t* name, const char16_t* text) {
    StoredValue value;
    value.text = text ? text : u"";
    return SetValue(name, value);
}

int32_t SetRegistryInt(const char16_t* name, int32_t value) {
    StoredValue stored;
    stored.isNumber = true;
    stored.number = value;
    return SetValue(name, stored);
}
