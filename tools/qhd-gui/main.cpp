// qhd-gui: merges the GUI description's fragments into one document and checks it.
//
//   qhd-gui [--images PACK] [--out MERGED.xml] ROOT.xml [FRAME.xml...]
//   qhd-gui --ids-header IDS.h ROOT.xml [FRAME.xml...]
//
// ROOT.xml holds the quentaHD element; each FRAME.xml one Interface element, appended in
// the order given. With --images every image name must be in that image pack. Any
// problem is printed as file:line and the exit status is 1; the merged document is
// written (atomically) only when there is none. --ids-header writes the control ids of the
// named elements instead (see ids_header.h).

#include <fstream>
#include <iostream>
#include <iterator>

#include "base/atomic_file.h"
#include "tools/qhd-gui/description_check.h"
#include "tools/qhd-gui/ids_header.h"

int main(int argc, char** argv) {
    std::string imagesPath, outPath, idsPath;
    std::vector<guicheck::Source> sources;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--images" && i + 1 < argc) {
            imagesPath = argv[++i];
        } else if (a == "--out" && i + 1 < argc) {
            outPath = argv[++i];
        } else if (a == "--ids-header" && i + 1 < argc) {
            idsPath = argv[++i];
        } else {
            std::ifstream in(a, std::ios::binary);
            if (!in) {
                std::cerr << "qhd-gui: " << a << ": cannot be read\n";
                return 1;
            }
            sources.push_back(
                {a, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
        }
    }
    if (sources.empty()) {
        std::cerr << "usage: qhd-gui [--images PACK] [--out MERGED.xml] ROOT.xml [FRAME.xml...]\n";
        return 2;
    }
    if (!idsPath.empty()) {
        std::string header;
        const std::vector<std::string> problems = guicheck::BuildIdsHeader(sources, &header);
        for (const std::string& p : problems)
            std::cerr << p << "\n";
        if (!problems.empty())
            return 1;
        // An unchanged header keeps its time, so an edit of the description that moves no id
        // rebuilds none of the panels.
        std::ifstream old(idsPath, std::ios::binary);
        if (old &&
            std::string(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()) == header)
            return 0;
        if (WriteFileAtomic(idsPath, header.data(), header.size()) != 0) {
            std::cerr << "qhd-gui: " << idsPath << ": cannot be written\n";
            return 1;
        }
        return 0;
    }
    guicheck::ImageTable images;
    std::string error;
    if (!imagesPath.empty() && !guicheck::ReadImagePack(imagesPath, &images, &error)) {
        std::cerr << "qhd-gui: " << error << "\n";
        return 1;
    }
    std::string merged;
    std::vector<std::string> problems =
        guicheck::BuildDescription(sources, imagesPath.empty() ? nullptr : &images, &merged);
    for (const std::string& p : problems)
        std::cerr << p << "\n";
    if (!problems.empty()) {
        std::cerr << "qhd-gui: the GUI description has " << problems.size() << " problem(s)\n";
        return 1;
    }
    if (!outPath.empty() && WriteFileAtomic(outPath, merged.data(), merged.size()) != 0) {
        std::cerr << "qhd-gui: " << outPath << ": cannot be written\n";
        return 1;
    }
    return 0;
}
