// Every deliverable library exports its entry points and nothing else (no type information or
// other template instances of the standard library). The dynamic symbol table is read from the
// built file and compared with the library's version script; the scripts of the module and
// effect libraries are compared with the names their contracts fix.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Symbol {
    std::string name;
    unsigned type = 0;
};

// Defined global symbols of the dynamic symbol table; fails the test on a file it cannot read.
std::vector<Symbol> ExportedSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Symbol> out;
    Elf64_Ehdr eh{};
    if (file.size() < sizeof eh) {
        ADD_FAILURE() << path << ": not readable";
        return out;
    }
    std::memcpy(&eh, file.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shentsize != sizeof(Elf64_Shdr) ||
        eh.e_shoff + uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr) > file.size()) {
        ADD_FAILURE() << path << ": not a 64-bit ELF file with section headers";
        return out;
    }
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    std::memcpy(sections.data(), file.data() + eh.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    auto inFile = [&](const Elf64_Shdr& s) { return s.sh_offset + s.sh_size <= file.size(); };
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_type != SHT_DYNSYM || s.sh_entsize != sizeof(Elf64_Sym) || s.sh_link >= sections.size())
            continue;
        const Elf64_Shdr& names = sections[s.sh_link];
        if (!inFile(s) || !inFile(names)) {
            ADD_FAILURE() << path << ": symbol table outside the file";
            return out;
        }
        for (uint64_t k = 1; k < s.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym sym{};
            std::memcpy(&sym, file.data() + s.sh_offset + k * sizeof(Elf64_Sym), sizeof sym);
            unsigned bind = ELF64_ST_BIND(sym.st_info);
            if (sym.st_shndx == SHN_UNDEF || bind == STB_LOCAL || sym.st_name >= names.sh_size)
                continue;
            const char* name = file.data() + names.sh_offset + sym.st_name;
            out.push_back(
                {std::string(name, strnlen(name, names.sh_size - sym.st_name)), ELF64_ST_TYPE(sym.st_info)});
        }
    }
    return out;
}

// The names after "global:" in a version script.
std::set<std::string> ScriptNames(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    size_t from = s.find("global:");
    size_t to = s.find("local:");
    std::set<std::string> names;
    if (from == std::string::npos || to == std::string::npos || to < from) {
        ADD_FAILURE() << path << ": no global and local part";
        return names;
    }
    std::string word;
    for (char c : s.substr(from + 7, to - from - 7)) {
        if (c == ';' || c == ' ' || c == '\n' || c == '\t') {
            if (!word.empty())
                names.insert(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return names;
}

struct Library {
    const char* file;
    const char* script;          // in the source tree
    std::set<std::string> fixed; // the names a contract fixes; empty: the script is the list
};

const std::set<std::string> kModule = {"GetGeneralInfo", "LoadZeModule", "UnLoadZeModule"};

const Library kLibraries[] = {
    {"ZEMa_DLL.so", "zema/exports.map", {}},
    {"Plexor.so", "zema/module_exports.map", kModule},
    {"Vandor.so", "zema/module_exports.map", kModule},
    {"Kelmar.so", "zema/module_exports.map", kModule},
    {"Sorvik.so", "analyzer/exports.map", {"GetInfoEffect", "QXZETSDefProps", "LoadEffect", "UnLoadEffect"}},
    {"TarvisComm.so", "measurement_interface/exports.map", {}},
    {"AsioJack.so", "platform/asio/driver_exports.map", {"CreateAsioDriver", "DestroyAsioDriver"}},
};

} // namespace

TEST(LibraryExports, EachDeliverableExportsExactlyItsEntryPoints) {
    for (const Library& lib : kLibraries) {
        SCOPED_TRACE(lib.file);
        std::set<std::string> listed = ScriptNames(std::string(QHD_SOURCE_DIR) + "/" + lib.script);
        if (!lib.fixed.empty()) {
            EXPECT_EQ(listed, lib.fixed);
        }
        std::set<std::string> exported;
        for (const Symbol& s : ExportedSymbols(std::string(QHD_BIN_DIR) + "/" + lib.file)) {
            exported.insert(s.name);
            EXPECT_EQ(s.type, unsigned{STT_FUNC}) << s.name << " is exported and not a function";
        }
        EXPECT_EQ(exported, listed);
    }
}

TEST(LibraryExports, TheEngineExportsOnlyItsClientFunctions) {
    std::set<std::string> listed = ScriptNames(std::string(QHD_SOURCE_DIR) + "/zema/exports.map");
    EXPECT_TRUE(listed.count("ZEMa_Start") && listed.count("ZEMa_Stop") &&
                listed.count("ZEMa_SendUserMessage"));
    for (const std::string& name : listed)
        EXPECT_EQ(name.rfind("ZEMa_", 0), 0u) << name;
}
