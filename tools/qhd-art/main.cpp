// qhd-art: draws every image of the program from the art data and writes the image pack.
//
//   qhd-art ART_DIR --pack OUT.dat [--png-dir DIR] [--sheet SHEET.png]
//
// The pack holds each picture under "\Image\name.png", in the order of the art files.
// --png-dir also writes the pictures as files (to look at them); --sheet writes the
// contact sheet of all of them. Output files are replaced atomically.

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/pack.h"
#include "base/utf16.h"
#include "tools/qhd-art/art.h"

namespace {

int Fail(const std::string& message) {
    std::cerr << "qhd-art: " << message << "\n";
    return 1;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    return !bytes.empty() && WriteFileAtomic(path, bytes.data(), bytes.size()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string artDir, packPath, pngDir, sheetPath;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--pack" && hasValue)
            packPath = argv[++i];
        else if (a == "--png-dir" && hasValue)
            pngDir = argv[++i];
        else if (a == "--sheet" && hasValue)
            sheetPath = argv[++i];
        else if (artDir.empty() && a[0] != '-')
            artDir = a;
        else
            artDir.clear(), i = argc;
    }
    if (artDir.empty() || (packPath.empty() && pngDir.empty() && sheetPath.empty())) {
        std::cerr << "usage: qhd-art ART_DIR [--pack OUT.dat] [--png-dir DIR] [--sheet SHEET.png]\n";
        return 2;
    }
    std::vector<art::ArtImage> images;
    std::string error;
    if (!art::DrawAll(artDir, &images, &error))
        return Fail(error);
    std::vector<PackFile> files;
    for (const art::ArtImage& image : images) {
        PackFile file;
        file.name = u"\\Image\\" + Utf8ToUtf16(image.name);
        file.data = art::EncodePng(image.image);
        if (file.data.empty())
            return Fail(image.name + ": PNG encoding failed");
        if (!pngDir.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(pngDir, ec);
            if (!Write(pngDir + "/" + image.name, file.data))
                return Fail(pngDir + "/" + image.name + ": cannot be written");
        }
        files.push_back(std::move(file));
    }
    if (!packPath.empty()) {
        std::vector<uint8_t> pack;
        if (!BuildPack(files, &pack, &error))
            return Fail(error);
        if (!Write(packPath, pack))
            return Fail(packPath + ": cannot be written");
    }
    if (!sheetPath.empty()) {
        art::Palette palette;
        if (!art::LoadPalette(artDir, &palette, &error))
            return Fail(error);
        if (!Write(sheetPath, art::EncodePng(art::DrawContactSheet(images, palette))))
            return Fail(sheetPath + ": cannot be written");
    }
    return 0;
}
