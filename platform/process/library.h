#pragma once
// Loading shared libraries. Each library is loaded with its symbols kept to itself
// (immediate binding, local scope), so libraries that link the same helpers keep their own
// copies of them.

#include <memory>
#include <string>

namespace plat {

// The folder of the running program (of /proc/self/exe), without a trailing '/'.
std::string GetProgramFolder();

class Library {
public:
    // Loads the library at an absolute path. Null on failure, with the reason in *error.
    static std::unique_ptr<Library> OpenPath(const std::string& absolutePath, std::string* error = nullptr);
    // Loads a library that lies in the program folder: a file name or a relative path below
    // it ('\' counts as '/'). Absolute paths and ".." are refused, and the current
    // directory never matters.
    static std::unique_ptr<Library> OpenFromProgramFolder(const std::string& relativePath,
                                                          std::string* error = nullptr);
    ~Library(); // unloads; join the library's threads first
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Null when the library does not export the name.
    void* Symbol(const char* name) const;
    template <typename Fn>
    Fn Function(const char* name) const {
        return reinterpret_cast<Fn>(Symbol(name));
    }
    const std::string& Path() const { return path_; }

private:
    Library() = default;
    void* handle_ = nullptr;
    std::string path_;
};

} // namespace plat
