#pragma once
// Small utilities shared by the whole program: files and folders, sockets, IPv4 text,
// bytes and the debug-text sink. None keeps state or shows a message.
//
// Paths are UTF-16. Windows-style separators in them (paths written in data as
// "\Image\knob.png") are turned into '/' before the file system sees them.

#include <cstdint>
#include <cstdio>
#include <string>

// The UTF-8 file-system form of a UTF-16 path, with '\' mapped to '/'.
std::string NativePath(const char16_t* path);

// 1 when a file or folder exists at the path, else 0 (also for null or empty).
int32_t FileExists(const char16_t* path);

// 1 when the path exists and is a folder, else 0.
int32_t IsDirectory(const char16_t* path);

// Length of the stream's file; 0 for a null stream, -1 when it cannot be found out.
int64_t GetFileLength(FILE* stream);

// Reads a whole file into *out (new[]; release with delete[]) and returns its length.
// 0 when path or out is null or the file cannot be opened; a length of 0 or less
// (-1: unreadable) is returned without a buffer; a read that ends early, or a buffer
// that cannot be allocated, gives -1 without a buffer.
int64_t ReadWholeFile(const char16_t* path, uint8_t** out);

// The running program's folder, '/'-separated, without a trailing separator, into
// buffer (length in characters, terminator included). 1 on success; 0 when length is
// 0 or less, the program's path cannot be read, or the folder does not fit.
int32_t GetModuleDirectory(char16_t* buffer, int32_t length);

// Makes a relative file name absolute. *path (new[]) is left alone and 1 returned when
// it exists as it is. Otherwise it is joined, without a separator (names are written
// with a leading one), to baseFolder when that exists, else to the program's folder:
// when the joined path exists it replaces *path, else *path is freed and set to null;
// the result is then 0 either way. 0 for a null path, or when no base folder is found.
int32_t ResolveFilePath(char16_t** path, const char16_t* baseFolder);

// Binds an IPv4 socket to address (four bytes in written order; null or all zero for
// any) and port (host order), setting SO_REUSEADDR to reuse first when it is not 0.
// *outPort is -1 until the bind succeeds, then the bound port. 1 on success, else 0.
int32_t BindSocket(int socket, int32_t* outPort, const uint8_t* address, int32_t port, int32_t reuse);

// The four dotted parts as bytes in written order (first part in the lowest byte, so
// the value in memory is in network order). Each part is a decimal integer cut to 8
// bits; missing parts are 0; only the first 19 characters are read.
uint32_t ParseIPv4(const char* text);

// Writes "a.b.c.d" of the four bytes into out (room for 16 characters).
void FormatIPv4(const uint8_t* address, char* out);

// The value of one hexadecimal digit, -1 for any other character.
constexpr int HexDigitValue(unsigned char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A little-endian 32-bit integer of a file's bytes.
constexpr int32_t ReadLe32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

constexpr uint8_t SwapNibbles(uint8_t b) {
    return static_cast<uint8_t>(((b << 4) & 0xF0) | ((b >> 4) & 0x0F));
}

// The program's debug-text sink: switched off, so texts are never formatted.
inline void DebugPrint(const char16_t*, ...) {}
