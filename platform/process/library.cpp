/*
 * Finds the running program's folder and loads shared libraries by absolute path, either given
 * directly or built from a checked relative one. Successful loads go through OpenPath, and the
 * returned object owns the handle until its destructor unloads it.
 */
#include "platform/process/library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace plat {

std::string GetProgramFolder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return std::string();
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    // "/opt/app/run" gives "/opt/app". For "/run" the slash is at 0, and one character is kept so
    // that the root stays "/".
    return slash == std::string::npos ? std::string() : exe.substr(0, slash == 0 ? 1 : slash);
}

std::unique_ptr<Library> Library::OpenPath(const std::string& absolutePath, std::string* error) {
    // Without a slash in the name, dlopen would search the system's library directories instead.
    if (absolutePath.empty() || absolutePath[0] != '/') {
        if (error)
            *error = "not an absolute path: " + absolutePath;
        return nullptr;
    }
    void* h = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        if (error) {
            const char* why = dlerror();
            *error = why ? why : "cannot load " + absolutePath;
        }
        return nullptr;
    }
    std::unique_ptr<Library> lib(new Library);
    lib->handle_ = h;
    lib->path_ = absolutePath;
    return lib;
}

std::unique_ptr<Library> Library::OpenFromProgramFolder(const std::string& relativePath, std::string* error) {
    std::string rel = relativePath;
    for (char& c : rel)
        if (c == '\\')
            c = '/';
    while (rel.size() > 2 && rel[0] == '.' && rel[1] == '/')
        rel.erase(0, 2);
    bool bad = rel.empty() || rel[0] == '/';
    // Checks the path part by part: "lib/../x.so" fails at "..", and "a//b" fails at its empty
    // middle part. An empty part is accepted only at the very end, after a trailing '/'.
    for (size_t start = 0; !bad && start <= rel.size();) {
        size_t end = rel.find('/', start);
        if (end == std::string::npos)
            end = rel.size();
        std::string part = rel.substr(start, end - start);
        bad = part == ".." || (part.empty() && end != rel.size());
        start = end + 1;
    }
    if (bad) {
        if (error)
            *error = "not a path inside the program folder: " + relativePath;
        return nullptr;
    }
    std::string folder = GetProgramFolder();
    if (folder.empty()) {
        if (error)
            *error = "the program folder is unknown";
        return nullptr;
    }
    return OpenPath(folder + "/" + rel, error);
}

Library::~Library() {
    if (handle_)
        dlclose(handle_);
}

void* Library::Symbol(const char* name) const { return handle_ && name ? dlsym(handle_, name) : nullptr; }

} // namespace plat
