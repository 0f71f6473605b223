#pragma once
// Module libraries: loaded by path with RTLD_NOW | RTLD_LOCAL so each keeps its own copy of the
// helpers it links, as a DLL would.

#include <string>

void* LoadLibraryPath(const std::string& path, std::string* error);
void* GetLibrarySymbol(void* library, const char* name);
void FreeLibraryHandle(void* library);
