#pragma once
// The target curves the analyzer offers: Flat, the three built-in curves and the user's .crv
// files in the target-curve folder, with the current choice. GUI thread only.

#include <cstdint>
#include <string>
#include <vector>

class ParametricEq13;

namespace app {
class Quenta2App;
}

namespace measure {

inline constexpr int kFlatCurveId = 37120;
inline constexpr int kFirstBuiltInCurveId = 37121;
inline constexpr int kLastBuiltInCurveId = 37123;
// The k-th user curve of a listing (k = 1, 2 ...) gets kFirstUserCurveId - 1 + k.
inline constexpr int kFirstUserCurveId = 37125;
// Longest file name the file systems we run on take, in bytes.
inline constexpr size_t kMaxCurveFileNameBytes = 255;

struct TargetCurveEntry {
    std::string name;
    int id = 0;
    int readOnly = 0;
};

// Whether a curve name keeps its file ("name.crv") inside the target-curve folder: not empty,
// not "." or "..", no '/', '\\' or control character, and short enough for a file name.
bool IsValidTargetCurveName(const std::string& name);
// What the user is told when a name is refused.
std::u16string InvalidCurveNameText();

class TargetCurveList {
public:
    enum class ImportResult { Imported, AskReplace, Refused, Nothing };
    enum ImportFilter { kCurveFile = 0, kRewFilterText = 1 };

    explicit TargetCurveList(app::Quenta2App& app);

    // The built-in entries, then every *.crv of the folder in the file system's order.
    void Rebuild();
    const std::vector<TargetCurveEntry>& Entries() const { return entries_; }
    const TargetCurveEntry& Current() const { return current_; }

    // Makes the entry with this id current; false (name and flag kept) when the list lacks it.
    bool Select(int id);
    // Rebuilds, then makes the first entry of that name current; false when none has it.
    bool SelectByName(const std::string& name);
    // Deletes the current user curve's file and entry and selects the entry before it. A
    // current id the list lacks deletes nothing and selects Flat.
    void DeleteCurrent();

    // The current curve for drawing: 0 for Flat or a curve that cannot be read. A file that
    // failed is not read again (nor its message shown again) until it or the choice changes.
    int LoadCurrent(ParametricEq13* curve);

    // Imports a chosen file as a user curve named after it and selects it. An existing curve of
    // that name is replaced only when `replace` is set (AskReplace otherwise, nothing done); a
    // name that cannot be a curve file is refused with a message.
    ImportResult Import(const std::string& chosenPath, int filter, bool replace);

    std::string PathOf(const std::string& name) const;

private:
    struct FileStamp {
        std::string name;
        int64_t size = -1;
        int64_t modified = 0;
        bool operator==(const FileStamp&) const = default;
    };
    FileStamp StampOf(const std::string& name) const;

    app::Quenta2App& app_;
    std::vector<TargetCurveEntry> entries_;
    TargetCurveEntry current_{"KTR - U", kFirstBuiltInCurveId, 1};
    bool lastLoadFailed_ = false;
    FileStamp failedStamp_;
};

} // namespace measure
