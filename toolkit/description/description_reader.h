#pragma once
// Reading the GUI description: from the entry "quentaHD_gui.xml" of the description pack
// "quentaHD.sys" in the program folder, or, when there is no such pack, from the file
// Config/quentaHD_gui.xml there. The pack, once present, is the only source.
//
// Inside a readable document nothing stops the reading: unknown elements, elements
// without a valid id and unusable values are skipped or keep their defaults. Those
// places are still listed (DescriptionReport::notes) with line and element id, so a
// broken description can be found without a debugger.

#include "toolkit/description/gui_element.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace toolkit {

// Description status, as the host view keeps it.
inline constexpr int32_t kDescriptionOk = 0;
inline constexpr int32_t kDescriptionMissing = 2;     // neither pack nor folder file, or not openable
inline constexpr int32_t kDescriptionEmpty = 3;       // no or empty pack entry, or empty folder file
inline constexpr int32_t kDescriptionUnreadable = 4;  // the folder file could not be read whole
inline constexpr int32_t kDescriptionNoBytes = 5;     // nothing handed to the loader
inline constexpr int32_t kDescriptionNoWindow = 6;    // the host's main window is missing (host view's)
inline constexpr int32_t kDescriptionBadDocument = 7; // not XML, no "quentaHD" or no "Interface"
// The image pack is cut short or holds no image (host view's; 8 to 10 are the application's).
inline constexpr int32_t kImagePackDamaged = 11;

inline constexpr int32_t kDefaultDesignWidth = 1020;
inline constexpr int32_t kDefaultDesignHeight = 600;
// Largest width or height the root "Size" may give.
inline constexpr int32_t kMaxDesignSide = 16384;

inline constexpr char16_t kDescriptionPackName[] = u"quentaHD.sys";
inline constexpr char16_t kDescriptionEntryName[] = u"quentaHD_gui.xml";
inline constexpr char16_t kDescriptionFolderFile[] = u"Config/quentaHD_gui.xml";
inline constexpr char16_t kImagePackName[] = u"quentaHD.dat";

struct GuiDescription {
    int32_t designWidth = kDefaultDesignWidth;
    int32_t designHeight = kDefaultDesignHeight;
    std::vector<GuiElementNode> frames; // the "Interface" elements, in document order
    bool operator==(const GuiDescription&) const = default;
};

// One place where the description is wrong or was read around.
struct DescriptionNote {
    int32_t line = 0;       // 1-based; 0 when unknown
    int32_t elementId = -1; // -1 when the place has no valid id
    std::string what;
};

struct DescriptionReport {
    std::vector<DescriptionNote> notes;
};

// Shows the "Image not found" box: the file name as written and the element id.
using ImageNotFoundHandler = std::function<void(const std::u16string& fileName, int32_t elementId)>;

struct DescriptionOptions {
    // Where the pack, the Config folder and the images are looked for; empty: the
    // running program's folder.
    std::u16string programFolder;
    // True when the image pack is present: file names are then pack keys and stay as
    // written. Otherwise each must name an existing file, as written or joined (without
    // separator) to the program folder, or it is dropped with onImageNotFound.
    bool imagePack = false;
    // Empty: the platform's system message box (error icon, no owner, caption "Image
    // not found", text "<name>\n[<id>]").
    ImageNotFoundHandler onImageNotFound;
    // Threads that read the frames' records (with the image pack only); 0: up to four, as
    // the processors allow.
    int readThreads = 0;
};

// Finds the description's bytes. Returns kDescriptionOk with *bytes filled, or
// kDescriptionMissing, kDescriptionEmpty or kDescriptionUnreadable.
int32_t ReadDescriptionBytes(const DescriptionOptions& options, std::vector<uint8_t>* bytes,
                             DescriptionReport* report = nullptr);

// Parses plain (never scrambled) document bytes, UTF-8 or UTF-16 with a byte-order
// mark. Returns kDescriptionOk, kDescriptionNoBytes for no bytes, or
// kDescriptionBadDocument (the report then says where the document broke; a root "Size"
// outside 1 to kMaxDesignSide breaks it too). An "Interface" without a valid id gives no
// frame and is no error.
int32_t ParseDescription(const uint8_t* bytes, size_t size, const DescriptionOptions& options,
                         GuiDescription* out, DescriptionReport* report = nullptr);

// ReadDescriptionBytes then ParseDescription.
int32_t ReadDescription(const DescriptionOptions& options, GuiDescription* out,
                        DescriptionReport* report = nullptr);

// The report as text, one "line N, element M: what" a line.
std::string FormatReport(const DescriptionReport& report);

} // namespace toolkit
