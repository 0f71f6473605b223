/*
 * Wraps POSIX file, folder and socket calls for callers that hold UTF-16 paths, and converts IPv4
 * addresses to and from text. Paths pass through NativePath just before a system call, so a joined
 * path may mix both separators until then. ResolveFilePath builds on FileExists and
 * GetModuleDirectory, and ReadWholeFile takes its buffer size from GetFileLength.
 */
#include "base/utilities.h"

#include "base/utf16.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <new>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

std::string NativePath(const char16_t* path) {
    std::string native = Utf16ToUtf8(path ? path : u"");
    // Replacing single bytes cannot damage other characters: every byte of a multi-byte UTF-8
    // sequence is 0x80 or above.
    for (char& c : native) {
        if (c == '\\') {
            c = '/';
        }
    }
    return native;
}

int32_t FileExists(const char16_t* path) {
    struct stat st {};
    return path && path[0] && stat(NativePath(path).c_str(), &st) == 0 ? 1 : 0;
}

int32_t IsDirectory(const char16_t* path) {
    struct stat st {};
    return path && path[0] && stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int64_t GetFileLength(FILE* stream) {
    if (!stream) {
        return 0;
    }
    struct stat st {};
    // Asking the descriptor leaves the stream's read position alone, so ReadWholeFile still starts
    // at the first byte.
    return fstat(fileno(stream), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// *out is written only when a whole file was read, so a caller that frees it regardless must set
// it to null first.
int64_t ReadWholeFile(const char16_t* path, uint8_t** out) {
    if (!path || !out) {
        return 0;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(NativePath(path).c_str(), "rb"), std::fclose);
    if (!file) {
        return 0;
    }
    int64_t length = GetFileLength(file.get());
    if (length <= 0) {
        return length;
    }
    auto* data = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
    if (!data) {
        return -1;
    }
    // A file that shrank, or a read error, must not pass for a whole file.
    if (std::fread(data, 1, static_cast<size_t>(length), file.get()) != static_cast<size_t>(length)) {
        delete[] data;
        return -1;
    }
    *out = data;
    return length;
}

int32_t GetModuleDirectory(char16_t* buffer, int32_t length) {
    if (!buffer || length <= 0) {
        return 0;
    }
    std::string exe(PATH_MAX, '\0');
    ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
    // readlink adds no terminator and cuts silently; a completely filled buffer may hold a cut
    // path and is refused.
    if (n <= 0 || static_cast<size_t>(n) >= exe.size()) {
        return 0;
    }
    exe.resize(static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) {
        return 0;
    }
    // "/opt/app/run" gives "/opt/app"; a program directly under the root gives an empty folder,
    // which still counts as success.
    std::u16string folder = Utf8ToUtf16(exe.substr(0, slash));
    if (folder.size() >= static_cast<size_t>(length)) {
        return 0;
    }
    std::char_traits<char16_t>::copy(buffer, folder.data(), folder.size());
    buffer[folder.size()] = 0;
    return 1;
}

// Takes over the string in *path and may free it, so pointers to the old text must not be kept.
// Whether the joined file was found shows in *path, not in the result.
int32_t ResolveFilePath(char16_t** path, const char16_t* baseFolder) {
    if (!path || !*path) {
        return 0;
    }
    if (FileExists(*path)) {
        return 1;
    }
    std::u16string base;
    if (baseFolder && FileExists(baseFolder)) {
        base = baseFolder;
    } else {
        char16_t folder[PATH_MAX];
        if (!GetModuleDirectory(folder, PATH_MAX)) {
            return 0;
        }
        base = folder;
    }
    std::u16string joined = base + *path;
    delete[] * path;
    *path = FileExists(joined.c_str()) ? U16HeapCopy(joined) : nullptr;
    return 0;
}

int32_t BindSocket(int socket, int32_t* outPort, const uint8_t* address, int32_t port, int32_t reuse) {
    if (outPort) {
        *outPort = -1;
    }
    if (reuse != 0) {
        int value = reuse;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (address) {
        // The four bytes are already in network order, so unlike the port they are copied without
        // conversion. Without an address the zeroed field means any interface.
        std::memcpy(&local.sin_addr, address, 4);
    }
    if (bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        return 0;
    }
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    // With port 0 the system picks a free port, and only this query tells which.
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        return 0;
    }
    if (outPort) {
        *outPort = ntohs(bound.sin_port);
    }
    return 1;
}

uint32_t ParseIPv4(const char* text) {
    if (!text) {
        return 0;
    }
    std::string head(text, strnlen(text, 19));
    uint32_t result = 0;
    const char* p = head.c_str();
    for (int part = 0; part < 4 && p; ++part) {
        // The C library's conversion, clamped to 32 bits so that huge parts stay defined.
        long long v = std::strtoll(p, nullptr, 10);
        v = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v;
        result |= (static_cast<uint32_t>(v) & 0xFF) << (8 * part);
        p = std::strchr(p, '.');
        if (p) {
            ++p;
        }
    }
    return result;
}

void FormatIPv4(const uint8_t* address, char* out) {
    std::snprintf(out, 16, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
}
