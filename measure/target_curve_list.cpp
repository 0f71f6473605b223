#include "measure/target_curve_list.h"

#include "app/file_message.h"
#include "app/quenta2_app.h"
#include "base/atomic_file.h"
#include "base/file_read.h"
#include "measure/rew_filter_settings.h"
#include "measure/rew_read_confirm.h"
#include "model/setup/eq_records.h"
#include "model/setup/target_curve_file.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace measure {
namespace {

constexpr const char* kExtension = ".crv";

const TargetCurveEntry kBuiltIn[] = {
    {"Flat", kFlatCurveId, 1},
    {"KTR - U", kFirstBuiltInCurveId, 1},
    {"KTR - R", kFirstBuiltInCurveId + 1, 1},
    {"KTR - J", kLastBuiltInCurveId, 1},
};

} // namespace

bool IsValidTargetCurveName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." ||
        name.size() + std::char_traits<char>::length(kExtension) > kMaxCurveFileNameBytes)
        return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::u16string InvalidCurveNameText() {
    return u"This curve name cannot be used: it must not be empty, \".\" or \"..\", contain / \\ or control "
           u"characters, or be longer than 251 bytes.";
}

TargetCurveList::TargetCurveList(app::Quenta2App& app) : app_(app) {}

std::string TargetCurveList::PathOf(const std::string& name) const {
    return app_.CurvesFolder() + "/" + name + kExtension;
}

void TargetCurveList::Rebuild() {
    entries_.assign(std::begin(kBuiltIn), std::end(kBuiltIn));
    std::error_code ec;
    fs::directory_iterator it(app_.CurvesFolder(), ec), end;
    int k = 1;
    for (; !ec && it != end; it.increment(ec)) {
        // A folder or device named like a curve is no curve: listing it offered a choice that
        // could only fail.
        if (!it->is_regular_file(ec)) {
            ec.clear();
            continue;
        }
        const std::string file = it->path().filename().string();
        const size_t dot = file.rfind('.');
        if (dot == std::string::npos || dot == 0 || file.compare(dot, std::string::npos, kExtension) != 0)
            continue;
        entries_.push_back({file.substr(0, dot), kFirstUserCurveId - 1 + k, 0});
        ++k;
    }
    // A file added or removed since the last listing moves the others to new ids: the current
    // curve takes its own new one, or the check mark and Delete would meet another curve.
    if (current_.id >= kFirstUserCurveId)
        for (const TargetCurveEntry& e : entries_)
            if (e.id >= kFirstUserCurveId && e.name == current_.name)
                current_.id = e.id;
}

bool TargetCurveList::Select(int id) {
    current_.id = id;
    for (const TargetCurveEntry& e : entries_) {
        if (e.id != id)
            continue;
        current_ = e;
        return true;
    }
    return false;
}

bool TargetCurveList::SelectByName(const std::string& name) {
    Rebuild();
    for (const TargetCurveEntry& e : entries_) {
        if (e.name != name)
            continue;
        // The read-only flag follows from the next loading of the curve.
        current_.id = e.id;
        current_.name = e.name;
        return true;
    }
    return false;
}

void TargetCurveList::DeleteCurrent() {
    if (current_.readOnly)
        return;
    for (size_t i = 0; i < entries_.size(); ++i) {
        // The name too: a current curve whose file went away keeps an id that may be another's.
        if (entries_[i].id != current_.id || entries_[i].name != current_.name)
            continue;
        std::error_code ignored;
        fs::remove(PathOf(entries_[i].name), ignored);
        const int previous = i > 0 ? entries_[i - 1].id : kFlatCurveId;
        entries_.erase(entries_.begin() + static_cast<long>(i));
        Select(previous);
        return;
    }
    // Not in the list: nothing to delete, and no other curve to fall back to than Flat.
    Select(kFlatCurveId);
}

TargetCurveList::FileStamp TargetCurveList::StampOf(const std::string& name) const {
    FileStamp stamp{name, -1, 0};
    std::error_code ec;
    const fs::path path = PathOf(name);
    const auto size = fs::file_size(path, ec);
    if (!ec)
        stamp.size = static_cast<int64_t>(size);
    const auto modified = fs::last_write_time(path, ec);
    if (!ec)
        stamp.modified = static_cast<int64_t>(modified.time_since_epoch().count());
    return stamp;
}

int TargetCurveList::LoadCurrent(ParametricEq13* curve) {
    if (!curve || current_.id == kFlatCurveId)
        return 0;
    const FileStamp stamp = StampOf(current_.name);
    if (lastLoadFailed_ && stamp == failedStamp_)
        return 0;
    const int loaded = app_.LoadTargetCurve(current_.name, &current_.readOnly, curve);
    lastLoadFailed_ = !loaded;
    failedStamp_ = stamp;
    return loaded;
}

TargetCurveList::ImportResult TargetCurveList::Import(const std::string& chosenPath, int filter,
                                                      bool replace) {
    const fs::path chosen(chosenPath);
    const std::string name = chosen.stem().string();
    if (!IsValidTargetCurveName(name)) {
        app_.ShowMessage(9, app::kIconWarning, 0, InvalidCurveNameText());
        return ImportResult::Refused;
    }
    const std::string destination = PathOf(name);
    std::error_code ec;
    if (!replace && fs::exists(destination, ec))
        return ImportResult::AskReplace;
    if (filter == kCurveFile) {
        if (!fs::equivalent(chosen, destination, ec)) {
            std::vector<uint8_t> bytes;
            if (const int error = ReadRegularFile(chosenPath, kMaxTargetCurveFileBytes, &bytes)) {
                app_.ShowMessage(10, app::kIconError, 0,
                                 app::FileMessageText(app_, 10, chosenPath, FileErrorText(error)));
                return ImportResult::Nothing;
            }
            if (const int error = WriteFileAtomic(destination, bytes.data(), bytes.size())) {
                app_.ShowMessage(9, app::kIconWarning, 0,
                                 app::FileMessageText(app_, 9, destination, FileErrorText(error)));
                return ImportResult::Nothing;
            }
        }
    } else {
        ParametricEq13 curve;
        RewReadReport report;
        const int read = ReadRewFilterSettings(chosenPath, &curve, &report);
        if (!ConfirmRewRead(app_, chosenPath, read, report))
            return ImportResult::Nothing;
        // The writer tells of its own failure; an older curve of that name must not be
        // selected in its place.
        if (!app_.SaveTargetCurve(destination, curve))
            return ImportResult::Nothing;
    }
    return SelectByName(name) ? ImportResult::Imported : ImportResult::Nothing;
}

} // namespace measure
