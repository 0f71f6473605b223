/*
 * Turns a parsed description and its notes into one run of bytes and back, and keeps that run in a
 * cache file behind a fixed head. Each record type has one Fields overload naming its members, and
 * Encoder and Decoder both walk it, so bytes are read in the order they were written.
 * KeepDescription encodes, decodes the result again as a check, and only then writes.
 * ReadKeptDescription maps the file, checks the head against the source bytes and the records, and
 * only then decodes. Both must be given the bytes the description was parsed from, since their
 * size and hash tie the file to it.
 */
#include "toolkit/description/description_store.h"

#include "base/content_hash.h"
#include "base/mapped_file.h"

#include <sys/mman.h>

#include <cstring>
#include <type_traits>
#include <utility>
#include <variant>

#ifndef QHD_DESCRIPTION_READER_HASH
#error "the build gives the hash of the reader's sources"
#endif

namespace toolkit {

namespace {

// The eighth byte is the number 1, not a terminator, so this is compared with memcmp over its full
// size and never as a C string.
constexpr char kMagic[8] = {'Q', 'H', 'D', 'D', 'E', 'S', 'C', 1};
constexpr uint32_t kLayoutVersion = 1;
constexpr uint64_t kReaderHash = QHD_DESCRIPTION_READER_HASH;
// Far beyond the program's own (a few hundred KiB): a larger file is no file of ours.
constexpr size_t kMaxFileBytes = size_t(256) << 20;
// As the reader's own limit, with room: the decoder's recursion stays off the end of the stack.
constexpr int kMaxDepth = 256;

// What both directions do alike: an array item by item, a record by its fields.
template <typename Coder> class Walk {
public:
    // No count is stored for an array, because its length is part of the type: speedSteps[3] is
    // simply 24 bytes. Changing such a length changes the layout.
    template <typename T, size_t N> void operator()(T (&array)[N]) {
        for (T& item : array)
            Self()(item);
    }
    // Strings and vectors are classes too, but the coders' own overloads for them are more
    // specialized and win, so only plain records arrive here. Fields is looked up through the
    // coder's namespace at instantiation, which lets the overloads stand further down.
    template <typename T>
    requires std::is_class_v<T>
    void operator()(T& record) { Fields(Self(), record); }

private:
    // Items must go back through the derived coder; called on Walk itself, they would miss its
    // overloads for numbers, strings and vectors.
    Coder& Self() { return static_cast<Coder&>(*this); }
};

// Appends to out and cannot fail by itself. The using declaration is needed because the operator()
// overloads declared here would otherwise hide those of Walk.
class Encoder : public Walk<Encoder> {
public:
    using Walk::operator();
    template <typename T>
    requires std::is_arithmetic_v<T>
    void operator()(T& value) {
        const size_t at = out.size();
        out.resize(at + sizeof value);
        std::memcpy(out.data() + at, &value, sizeof value);
    }
    // The count is in code units, not bytes: u"Line" becomes a count of 4 and then 8 bytes, 12 in
    // all.
    template <typename C> void operator()(std::basic_string<C>& text) {
        Count(text.size());
        const size_t at = out.size();
        out.resize(at + text.size() * sizeof(C));
        if (!text.empty())
            std::memcpy(out.data() + at, text.data(), text.size() * sizeof(C));
    }
    template <typename T> void operator()(std::vector<T>& list) {
        Count(list.size());
        for (T& item : list)
            (*this)(item);
    }
    // Depth is not limited while writing. A tree nested too deep is caught when KeepDescription
    // decodes the result.
    bool Nested() { return true; }
    void Leave() {}
    bool Ok() const { return true; }

    std::vector<uint8_t> out;

private:
    void Count(size_t count) {
        uint32_t n = static_cast<uint32_t>(count);
        (*this)(n);
    }
};

// Reads what Encoder wrote, under one rule: once ok_ is false it stays false and nothing more is
// taken. The Fields lists can therefore run on without a check after each member, and the caller
// asks Ok once at the end.
class Decoder : public Walk<Decoder> {
public:
    using Walk::operator();
    Decoder(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}

    template <typename T>
    requires std::is_arithmetic_v<T>
    void operator()(T& value) {
        if (!Take(sizeof value))
            return;
        // Take has already moved at_ past the value, so the copy starts that many bytes back.
        std::memcpy(&value, at_ - sizeof value, sizeof value);
    }
    template <typename C> void operator()(std::basic_string<C>& text) {
        uint32_t count = 0;
        (*this)(count);
        // Dividing what is left avoids a product that could overflow. With 7 bytes left, a
        // char16_t text may have 3 units; a count of 4 fails.
        if (!ok_ || size_t(end_ - at_) / sizeof(C) < count) {
            ok_ = false;
            return;
        }
        text.resize(count);
        if (count)
            std::memcpy(text.data(), at_, count * sizeof(C));
        at_ += count * sizeof(C);
    }
    template <typename T> void operator()(std::vector<T>& list) {
        uint32_t count = 0;
        (*this)(count);
        // Every item takes at least a byte: a count beyond what is left is damage, not memory to ask for.
        if (!ok_ || count > size_t(end_ - at_)) {
            ok_ = false;
            return;
        }
        list.resize(count);
        for (T& item : list) {
            (*this)(item);
            // Stops at the first bad item, so a damaged file does not cost a walk through the rest
            // of a long list.
            if (!ok_)
                return;
        }
    }
    // Counts the elements open at the moment, not those seen: 256 levels pass and the next one
    // fails. A refused element returns without Leave, which does no harm because the failure is
    // final.
    bool Nested() {
        if (++depth_ > kMaxDepth)
            ok_ = false;
        return ok_;
    }
    void Leave() { --depth_; }
    void Fail() { ok_ = false; }
    bool Ok() const { return ok_; }
    // Bytes left over mean that the data and the field lists disagree, even if each single read
    // succeeded.
    bool AtEnd() const { return at_ == end_; }

private:
    bool Take(size_t bytes) {
        if (!ok_ || size_t(end_ - at_) < bytes) {
            ok_ = false;
            return false;
        }
        at_ += bytes;
        return true;
    }

    const uint8_t* at_;
    const uint8_t* end_;
    bool ok_ = true;
    int depth_ = 0;
};

// Each record's fields, once for both directions. A field missing here would come back as its
// default: KeepDescription compares what reads back with what was parsed and keeps no such file.
template <typename A> void Fields(A& a, plat::RectF& r) {
    // The comma operator runs its operands from left to right, so here and in the lists below the
    // order of the calls is the order of the bytes.
    a(r.x), a(r.y), a(r.width), a(r.height);
}
template <typename A> void Fields(A& a, FontSpec& f) {
    a(f.face), a(f.size), a(f.style), a(f.extra);
}
template <typename A> void Fields(A& a, HitShape& h) {
    a(h.kind), a(h.points);
}
// An element type without a block stores nothing beyond its kind byte.
template <typename A> void Fields(A&, std::monostate&) {}
template <typename A> void Fields(A& a, InterfaceProps& p) {
    a(p.clickEnable), a(p.topMost), a(p.dblClickEnable), a(p.ownThread), a(p.modal), a(p.mouseHoverEnable);
    a(p.trackMouseEvent), a(p.mouseWheelEnable), a(p.resizeEnable), a(p.nullCursor), a(p.style), a(p.exStyle);
}
template <typename A> void Fields(A& a, SwButtonProps& p) {
    a(p.timer);
}
template <typename A> void Fields(A& a, MultiStateProps& p) {
    a(p.timerRefresh), a(p.motionTrackEnabled), a(p.eventTime), a(p.sensibleArea), a(p.hoverOffset);
    a(p.hoverAlpha);
}
template <typename A> void Fields(A& a, GridProps& p) {
    a(p.rowCount), a(p.leftIconsFile), a(p.leftIconsStates), a(p.rightIconsFile), a(p.rightIconsStates);
    a(p.itemTextColor), a(p.itemBackColor), a(p.itemLineColor), a(p.headerTextColor), a(p.headerBackColor);
    a(p.headerLineColor), a(p.selTextColor), a(p.selBackColor), a(p.selLineColor), a(p.headerFont);
    a(p.itemFont);
}
template <typename A> void Fields(A& a, TextLineProps& p) {
    a(p.textColor), a(p.textAlpha), a(p.initText), a(p.format), a(p.fontSize), a(p.fontName), a(p.textStyle);
    a(p.maxLength), a(p.mirrored), a(p.mirrorDelta), a(p.mirrorAlpha), a(p.preferredWidth), a(p.scrollTime);
    a(p.scrollStep), a(p.enableScroll), a(p.truncateWithEllipsis), a(p.multiLine), a(p.renderingHint);
}
template <typename A> void Fields(A& a, PrgBarProps& p) {
    a(p.orientation), a(p.inverted), a(p.minValue), a(p.maxValue);
}
template <typename A> void Fields(A& a, MotionSliderProps& p) {
    a(p.motionAreaUp), a(p.motionAreaDown), a(p.motionAreaLeft), a(p.motionAreaRight);
}
template <typename A> void Fields(A& a, LayoutProps& p) {
    a(p.direction), a(p.spacing), a(p.area), a(p.removeOnInvisible), a(p.lastJustify), a(p.preferredXSpace);
}
// cxList brings its own count: five values take 4 + 20 bytes.
template <typename A> void Fields(A& a, ToastProps& p) {
    a(p.durationTime), a(p.fadeOutRate), a(p.fadeInRate), a(p.pressTimeToClose), a(p.cxList), a(p.initText);
}
template <typename A> void Fields(A& a, SliderProps& p) {
    a(p.orientation), a(p.minValue), a(p.maxValue), a(p.defaultValue), a(p.speedSteps), a(p.step);
    a(p.logScale), a(p.slotArea), a(p.cursorSize), a(p.disableKeyDown), a(p.sensibleArea);
}
template <typename A> void Fields(A& a, KnobProps& p) {
    a(p.minValue), a(p.maxValue), a(p.angleRange), a(p.defaultValue), a(p.speedSteps), a(p.step);
    a(p.logScale), a(p.cursorSize), a(p.circularMoving), a(p.moveAreaSize), a(p.cursorFile), a(p.slotArea);
    a(p.cursorStates);
}
template <typename A> void Fields(A& a, ListProps& p) {
    a(p.maxRows), a(p.borderColor), a(p.textColor), a(p.selBackColor), a(p.selTextColor), a(p.format);
    a(p.fontSize), a(p.fontName);
}
template <typename A> void Fields(A& a, LineProps& p) {
    a(p.width), a(p.penStyle), a(p.selectedColor), a(p.alpha), a(p.shape), a(p.splineWidth);
}
template <typename A> void Fields(A& a, ChartProps& p) {
    a(p.logAxisX), a(p.rangeXY);
}
template <typename A> void Fields(A& a, CtrlPointsProps& p) {
    a(p.pointCount), a(p.enablePointSelection), a(p.logAxisX), a(p.range), a(p.selectedColor), a(p.textColor);
    a(p.alpha), a(p.markerSize), a(p.fontSize), a(p.fontName), a(p.noChartObjPresent), a(p.mouseMoveEnable);
    a(p.offsetSensArea), a(p.markerStyle), a(p.selMarkerStyle);
}
template <typename A> void Fields(A& a, ComboboxProps& p) {
    a(p.labelArea), a(p.labelColor), a(p.labelFormat), a(p.labelFontSize), a(p.labelFontName),
        a(p.labelQuality);
    a(p.listBackColor), a(p.listTextColor), a(p.listBorderColor), a(p.listSelBackColor),
        a(p.listSelTextColor);
    a(p.listFontName), a(p.listFontSize), a(p.listQuality), a(p.listFormat);
}
template <typename A> void Fields(A& a, EditboxProps& p) {
    a(p.format), a(p.fontSize), a(p.fontName), a(p.quality), a(p.password), a(p.onlyDigit),
        a(p.alwaysVisible);
    a(p.maxLength);
}
template <typename A> void Fields(A& a, MixerBlockProps& p) {
    a(p.blockCount), a(p.blockPosY), a(p.leftPinCount), a(p.rightPinCount), a(p.pinLength), a(p.pinRadius);
    a(p.lineWidth), a(p.blockHeight), a(p.selectedColor), a(p.alpha);
}
template <typename A> void Fields(A& a, TreeViewProps& p) {
    a(p.fontSize), a(p.fontName), a(p.quality), a(p.itemHeight), a(p.listFile), a(p.textColor),
        a(p.lineColor);
}

// Turns a stored number into a variant alternative by trying I = 0, 1, 2 and so on until it
// matches, then puts a default block in place for Fields to fill. The alternatives are 0 to 19, so
// 20 runs off the end and returns false.
template <size_t I = 0> bool MakeProps(ElementProps& props, size_t index) {
    if constexpr (I < std::variant_size_v<ElementProps>) {
        if (index != I)
            return MakeProps<I + 1>(props, index);
        props.template emplace<I>();
        return true;
    } else {
        return false;
    }
}

template <typename A> void Fields(A& a, GuiElement& e) {
    if (!a.Nested())
        return;
    a(e.type), a(e.id), a(e.parentId), a(e.name), a(e.fileName), a(e.description), a(e.visible), a(e.enabled);
    a(e.transparent), a(e.dblClickEnable), a(e.mousePressEvent), a(e.mouseUnpressEvent), a(e.stateCount);
    a(e.initState), a(e.backColor), a(e.backAlpha), a(e.rect), a(e.layout);
    // This is the variant's index, not the element's type code. The two part after LineProps,
    // since code 14 has no block: a chart has type 15 but kind 14.
    uint8_t kind = static_cast<uint8_t>(e.props.index());
    a(kind);
    // Only when decoding must the right alternative exist before the visit below, which reads into
    // whichever block is there. The test is made at compile time because Encoder has no Fail.
    if constexpr (std::is_same_v<A, Decoder>) {
        if (a.Ok() && !MakeProps(e.props, kind))
            a.Fail(); // a kind no element has
    }
    std::visit([&a](auto& props) { Fields(a, props); }, e.props);
    // The children come back through this same function, one level deeper. hasChildList is stored
    // as well, because an empty list and no list both give a count of 0.
    a(e.propsSize), a(e.children), a(e.hasChildList), a(e.line);
    a.Leave();
}

template <typename A> void Fields(A& a, DescriptionNote& n) {
    a(n.line), a(n.elementId), a(n.what);
}

template <typename A> void Fields(A& a, GuiDescription& d) {
    a(d.designWidth), a(d.designHeight), a(d.frames);
}

} // namespace

// The notes follow the description with no mark between them, so DecodeDescription has to read the
// two in the same order.
std::vector<uint8_t> EncodeDescription(const GuiDescription& description, const DescriptionReport& report) {
    Encoder encoder;
    // The encoder only reads what it is handed.
    encoder(const_cast<GuiDescription&>(description));
    encoder(const_cast<std::vector<DescriptionNote>&>(report.notes));
    return std::move(encoder.out);
}

bool DecodeDescription(const uint8_t* data, size_t size, GuiDescription* description,
                       DescriptionReport* report) {
    *description = GuiDescription{};
    report->notes.clear();
    Decoder decoder(data, size);
    decoder(*description);
    decoder(report->notes);
    // A failed decode may have filled part of the tree, so both outputs are emptied again before
    // false is returned.
    if (decoder.Ok() && decoder.AtEnd())
        return true;
    *description = GuiDescription{};
    report->notes.clear();
    return false;
}

bool ReadKeptDescription(const std::string& path, const uint8_t* source, size_t sourceSize,
                         GuiDescription* description, DescriptionReport* report) {
    // Mapped whole at once: reading it into fresh memory took a fault for every page twice over.
    MappedFile file;
    if (!MapRegularFile(path, kKeptDescriptionHeadBytes, kMaxFileBytes, false, true, &file))
        return false;
    const auto* head = static_cast<const uint8_t*>(file.base);
    const uint8_t* records = head + kKeptDescriptionHeadBytes;
    const uint64_t recordBytes = LoadNative<uint64_t>(head + 40);
    // The order of the tests matters: recordBytes is compared with the mapped length before it is
    // used to hash the records, or a wrong size would make the hash read past the mapping. A file
    // of 1064 bytes must state 1000 here. The source hash catches an edit that leaves the size
    // unchanged.
    const bool ours =
        std::memcmp(head, kMagic, sizeof kMagic) == 0 && LoadNative<uint32_t>(head + 8) == kLayoutVersion &&
        LoadNative<uint64_t>(head + 16) == kReaderHash && LoadNative<uint64_t>(head + 24) == sourceSize &&
        LoadNative<uint64_t>(head + 32) == ContentHash(source, sourceSize) &&
        recordBytes == file.length - kKeptDescriptionHeadBytes &&
        LoadNative<uint64_t>(head + 48) == ContentHash(records, recordBytes);
    const bool read = ours && DecodeDescription(records, recordBytes, description, report);
    // The decoder copies texts and lists into memory the records own, so nothing points into the
    // mapping any more.
    munmap(file.base, file.length);
    return read;
}

bool KeepDescription(const std::string& path, const uint8_t* source, size_t sourceSize,
                     const GuiDescription& description, const DescriptionReport& report) {
    if (path.empty())
        return false;
    std::vector<uint8_t> records = EncodeDescription(description, report);
    GuiDescription back;
    DescriptionReport backReport;
    // A NaN in any compared number is unequal to itself, so such a description is never kept and
    // is parsed at each start. The note counts are compared here so that the loop below can index
    // both lists.
    if (!DecodeDescription(records.data(), records.size(), &back, &backReport) || !(back == description) ||
        backReport.notes.size() != report.notes.size())
        return false;
    for (size_t i = 0; i < report.notes.size(); ++i) {
        const DescriptionNote &a = report.notes[i], &b = backReport.notes[i];
        if (a.line != b.line || a.elementId != b.elementId || a.what != b.what)
            return false;
    }
    // Filled with zeros so that the two unused places in the head, at 12 and 56, have a fixed
    // value.
    std::vector<uint8_t> file(kKeptDescriptionHeadBytes, 0);
    std::memcpy(file.data(), kMagic, sizeof kMagic);
    StoreNative<uint32_t>(file.data() + 8, kLayoutVersion);
    StoreNative<uint64_t>(file.data() + 16, kReaderHash);
    StoreNative<uint64_t>(file.data() + 24, sourceSize);
    StoreNative<uint64_t>(file.data() + 32, ContentHash(source, sourceSize));
    StoreNative<uint64_t>(file.data() + 40, records.size());
    StoreNative<uint64_t>(file.data() + 48, ContentHash(records.data(), records.size()));
    file.insert(file.end(), records.begin(), records.end());
    return WriteCacheFile(path, file.data(), file.size());
}

} // namespace toolkit
