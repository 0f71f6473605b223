#pragma once
// Builds the GUI description from its fragments and checks it before it is packed: the
// reader accepts almost anything and skips or defaults what it cannot use, so mistakes
// in the description would only show as a missing or broken control at run time.

#include <map>
#include <string>
#include <vector>

namespace guicheck {

// One XML text: the root document (element quentaHD, may hold frames itself) or a frame
// fragment (element Interface). name is used in messages ("file:line: ...").
struct Source {
    std::string name;
    std::string text;
};

// Pictures of the image pack by file name in lower case; width and height are -1 when the
// entry is not a PNG.
struct ImageSize {
    int width = -1;
    int height = -1;
};
using ImageTable = std::map<std::string, ImageSize>;

// Reads the image pack (entries found by file name, as the program finds them).
bool ReadImagePack(const std::string& path, ImageTable* images, std::string* error);

// Merges sources[0] (the root) with the frames of the other sources, appended in order,
// and checks the whole description:
// - frames are <Interface> elements directly below quentaHD; every element below a frame
//   has one of the element names; "Size" holds width,height;
// - every element has a decimal "ID" of 0 or more, unique across the description;
// - every image name ("FileName", the grid icons, the knob cursor, each name of a tree's
//   "FileNameList") is "\Image\<file>" and, when images is given, <file> is in the pack
//   (without regard to case), its width divides into its states, and a frame's
//   background has the frame's size;
// - the settings each type cannot work without: a layout's area, a slider's or knob's
//   range and slot (a knob's cursor and angle range too), a chart's and control-point
//   view's range, a grid's rows, a progress bar's range, "NumBlock" of 1 or more.
// Returns the problems found, each "name:line: ID n: text"; *merged holds the merged
// document (UTF-8 XML, comments dropped) when there are none.
std::vector<std::string> BuildDescription(const std::vector<Source>& sources, const ImageTable* images,
                                          std::string* merged);

} // namespace guicheck
