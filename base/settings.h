#pragma once
// The program's settings store: named numbers and texts of the settings key
// "SOFTWARE\Corvane\QuentaHD", kept in a text file
//   $XDG_CONFIG_HOME/Corvane/QuentaHD/settings.ini   (~/.config when unset)
// The file is parsed once and read again only when it changed (another inode, size or
// modification time); every write replaces it atomically (temporary file in the same
// folder, then rename) under a lock, so writers in several threads or processes lose no
// update, and a write by another process is seen by the next call here.
//
// File format (UTF-8): lines "[key path]" open a section, "name=dword:<signed decimal>"
// and "name=sz:<text>" are values, lines starting with '#' or ';' are comments.
// Names match without regard to ASCII case. In names and texts '\' escapes:
// \\ \n \r \t \= \[ \# \; and \uXXXX (one UTF-16 unit, four hex digits). Lines the
// store cannot read are kept as they are when it rewrites the file.

#include <cstdint>
#include <string>

// Reads a text value into buffer (length in characters, terminator included). The
// buffer is left as it was when the key or the value is missing or the value does not
// fit. Returns the value's stored size in bytes (2 per character plus the terminator),
// or 10 when the value cannot be read at all.
int32_t GetRegistryString(const char16_t* name, char16_t* buffer, int32_t length);

// Returns the stored number. Without the settings key (no file or no section) returns
// defaultValue and writes nothing; when the key exists but the value is missing,
// writes defaultValue under the name and returns it.
int32_t GetRegistryInt(const char16_t* name, int32_t defaultValue);

// Store a text / a number, creating the file and the key as needed. Return 0 on
// success, else the errno value of the step that failed (nothing is changed then).
int32_t SetRegistryString(const char16_t* name, const char16_t* text);
int32_t SetRegistryInt(const char16_t* name, int32_t value);

// The settings file's path, or "" when neither XDG_CONFIG_HOME nor HOME gives a folder.
std::string GetSettingsFilePath();
