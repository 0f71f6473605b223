// qhd-pack: writes, lists and unpacks the program's resource packs.
//
//   qhd-pack create OUT FILE...     each FILE is stored under its path as given, with
//                                   '\' separators and a leading '\' ("Image/knob.png"
//                                   becomes "\Image\knob.png")
//   qhd-pack list PACK              one line per entry: size, a tab, the stored name
//   qhd-pack extract PACK NAME OUT  the entry found by file name (as the program finds
//                                   it: no folder part, any case) into OUT
//
// Output files are written beside their target and renamed into place, so a failed
// run leaves no half-written file.

#include "base/atomic_file.h"
#include "base/pack.h"
#include "base/scramble.h"
#include "base/utf16.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int Usage() {
    std::cerr << "usage: qhd-pack create OUT FILE...\n"
                 "       qhd-pack list PACK\n"
                 "       qhd-pack extract PACK NAME OUT\n";
    return 2;
}

int Fail(const std::string& message) {
    std::cerr << "qhd-pack: " << message << "\n";
    return 1;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = path + ": read error";
        return false;
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size, std::string* error) {
    if (int err = WriteFileAtomic(path, data, size)) {
        *error = path + ": " + std::strerror(err);
        return false;
    }
    return true;
}

// "Image/knob.png" -> "\Image\knob.png"; "/abs/x.png" -> "\abs\x.png".
bool StoredName(const std::string& path, std::u16string* name) {
    std::u16string text;
    if (!Utf8ToUtf16Strict(path, &text)) {
        return false;
    }
    for (char16_t& c : text) {
        if (c == u'/') {
            c = u'\\';
        }
    }
    *name = (!text.empty() && text[0] == u'\\') ? text : u"\\" + text;
    return true;
}

// A pack read and unscrambled; the entries point into bytes.
struct LoadedPack {
    std::vector<uint8_t> bytes;
    std::vector<PackEntryView> entries;
    bool complete = false;
};

bool LoadPack(const std::string& path, LoadedPack* pack, std::string* error) {
    if (!ReadFile(path, &pack->bytes, error)) {
        return false;
    }
    if (pack->bytes.size() < 4) {
        *error = path + ": not a pack (shorter than 4 bytes)";
        return false;
    }
    Unscramble(pack->bytes.data() + 4, pack->bytes.size() - 4);
    pack->entries = ListPackEntries(pack->bytes.data(), pack->bytes.size(), &pack->complete);
    if (!pack->complete) {
        std::cerr << "qhd-pack: warning: " << path << " is damaged; only the first " << pack->entries.size()
                  << " entries are readable\n";
    }
    return true;
}

int Create(const std::string& out, const std::vector<std::string>& inputs) {
    std::vector<PackFile> files;
    std::string error;
    for (const std::string& input : inputs) {
        PackFile file;
        if (!StoredName(input, &file.name)) {
            return Fail(input + ": file name is not valid UTF-8");
        }
        if (!ReadFile(input, &file.data, &error)) {
            return Fail(error);
        }
        files.push_back(std::move(file));
    }
    std::vector<uint8_t> pack;
    if (!BuildPack(files, &pack, &error)) {
        return Fail(error);
    }
    if (!WriteFileAtomically(out, pack.data(), pack.size(), &error)) {
        return Fail(error);
    }
    return 0;
}

int List(const std::string& path) {
    LoadedPack pack;
    std::string error;
    if (!LoadPack(path, &pack, &error)) {
        return Fail(error);
    }
    for (const PackEntryView& e : pack.entries) {
        std::cout << e.size << '\t' << Utf16ToUtf8(e.name) << '\n';
    }
    return pack.complete ? 0 : 1;
}

int Extract(const std::string& path, const std::string& name, const std::string& out) {
    LoadedPack pack;
    std::string error;
    if (!LoadPack(path, &pack, &error)) {
        return Fail(error);
    }
    std::u16string key;
    if (!Utf8ToUtf16Strict(name, &key)) {
        return Fail(name + ": not valid UTF-8");
    }
    PackEntryView entry;
    if (!FindPackEntry(pack.bytes.data(), pack.bytes.size(), key, &entry)) {
        return Fail(path + ": no entry " + name + " (give the file name without its folder)");
    }
    if (!WriteFileAtomically(out, entry.data, static_cast<size_t>(entry.size), &error)) {
        return Fail(error);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "create") {
        return Create(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    }
    if (args.size() == 2 && args[0] == "list") {
        return List(args[1]);
    }
    if (args.size() == 4 && args[0] == "extract") {
        return Extract(args[1], args[2], args[3]);
    }
    return Usage();
}
