// The description's records kept between starts: what reads back, and every file that must not.

#include "toolkit/description/description_store.h"

#include "base/content_hash.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace toolkit {
namespace {

// An element of each kind, every record field away from its default, nested three deep.
GuiDescription EveryKind() {
    GuiDescription d;
    d.designWidth = 1234;
    d.designHeight = 567;
    // Most numbers derive from id, so neighbouring elements differ and a record read back into the
    // wrong place shows up. For id 12 the name ends in 'M', the file is f2.png, propsSize is 112
    // and line is 1012. propsSize and hasChildList are not true of the element (id 12 claims a
    // child list but has no children), so they must come back as given, not be worked out again.
    auto element = [](int32_t type, int32_t id, ElementProps props) {
        GuiElement e;
        e.type = type;
        e.id = id;
        e.parentId = id - 1;
        e.name = u"n\u00e4me " + std::u16string(1, char16_t(u'A' + id % 26));
        e.fileName = u"Pictures/f" + std::u16string(1, char16_t(u'0' + id % 10)) + u".png";
        e.description = u"d\u20ac";
        e.visible = 1, e.enabled = 2, e.transparent = 3, e.dblClickEnable = 4;
        e.mousePressEvent = 5, e.mouseUnpressEvent = 6, e.stateCount = 7, e.initState = 8;
        e.backColor = 0x123456, e.backAlpha = 9;
        e.rect = plat::RectF{1.5f, 2.25f, 300.125f, -4.0f};
        e.layout = 11;
        e.props = std::move(props);
        e.propsSize = 100 + id;
        e.hasChildList = id % 2 == 0;
        e.line = 1000 + id;
        return e;
    };
    const FontSpec font{u"Sans", 12, 1, 2};
    const HitShape shape{3, {1.f, 2.f, 3.5f}};
    std::vector<GuiElement> kinds;
    // The element without a record block. This list and the InterfaceProps of the middle element
    // together have to cover the alternatives of ElementProps, since
    // EveryKindAndItsNotesReadBackAsKept compares their number.
    kinds.push_back(element(14, 2, std::monostate{}));
    kinds.push_back(element(2, 3, SwButtonProps{7}));
    kinds.push_back(element(3, 4, MultiStateProps{1, 2, 3, shape, 4, 5}));
    kinds.push_back(element(4, 5, GridProps{1, u"l", 2, u"r", 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, font, font}));
    TextLineProps text{1, 2, u"init", 3, 9.5f, u"Mono", 4, 5, 6, 7, {8, 9}, 10, 11, 12, 13, 14, 15, 16};
    kinds.push_back(element(5, 6, text));
    kinds.push_back(element(6, 7, PrgBarProps{1, 2, -3.5, 4.25}));
    kinds.push_back(
        element(7, 8, MotionSliderProps{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}));
    kinds.push_back(element(8, 9, LayoutProps{1, 2, {3, 4, 5, 6}, 7, 8, 9}));
    kinds.push_back(element(9, 10, ToastProps{1, 2, 3, 4, {5, 6, 7}, u"toast"}));
    kinds.push_back(
        element(10, 11, SliderProps{1, 2, 3, 4, {5, 6, 7}, 8, 9, {10, 11, 12, 13}, {14, 15}, 16, shape}));
    kinds.push_back(element(
        11, 12,
        KnobProps{1, 2, {3, 4}, 5, {6, 7, 8}, 9, 10, {11, 12}, 13, {14, 15}, u"knob", {16, 17, 18, 19}, 20}));
    kinds.push_back(element(12, 13, ListProps{1, 2, 3, 4, 5, 6, 7, u"list"}));
    kinds.push_back(element(13, 14, LineProps{1, 2, 3, 4, 5, 6.5}));
    kinds.push_back(element(15, 15, ChartProps{1, {2, 3, 4, 5}}));
    kinds.push_back(element(
        16, 16,
        CtrlPointsProps{1, 2, 3, {4, 5, 6, 7}, 8, 9, 10, {11, 12}, 13, u"points", 14, 15, 16, 17, 18}));
    kinds.push_back(element(
        17, 17, ComboboxProps{{1, 2, 3, 4}, 5, 6, 7, u"label", 8, 9, 10, 11, 12, 13, u"items", 14, 15, 16}));
    kinds.push_back(element(18, 18, EditboxProps{1, 2, u"edit", 3, 4, 5, 6, 7}));
    kinds.push_back(element(19, 19, MixerBlockProps{2, {30, 40}, 1, 2, 3, 4, 5, 6, 7, 8}));
    kinds.push_back(element(20, 20, TreeViewProps{1, u"tree", 2, 3, u"list.xml", 4, 5}));
    // The first of the two masks has just its top bit set, so a trip through a narrower type would
    // lose it.
    GuiElement middle = element(1, 21, InterfaceProps{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x80000000u, 0x8u});
    middle.children = std::move(kinds);
    GuiElement frame = element(1, 1, InterfaceProps{});
    frame.children.push_back(std::move(middle));
    d.frames.push_back(std::move(frame));
    // A second frame without children makes the decoder finish a nested list and carry on at the
    // top level.
    d.frames.push_back(element(1, 22, InterfaceProps{}));
    return d;
}

DescriptionReport SomeNotes() {
    DescriptionReport report;
    report.notes.push_back({12, 34, "Size 0,0 is not a screen size"});
    report.notes.push_back({0, -1, "\xc3\xa4 unknown"});
    return report;
}

void ExpectSameNotes(const DescriptionReport& a, const DescriptionReport& b) {
    // The loop indexes b by the size of a, so unequal sizes have to end the helper here. ASSERT
    // leaves just this function; the calling test goes on.
    ASSERT_EQ(a.notes.size(), b.notes.size());
    for (size_t i = 0; i < a.notes.size(); ++i) {
        EXPECT_EQ(a.notes[i].line, b.notes[i].line);
        EXPECT_EQ(a.notes[i].elementId, b.notes[i].elementId);
        EXPECT_EQ(a.notes[i].what, b.notes[i].what);
    }
}

class KeptDescription : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's
        // folder. What an earlier process with the same id left behind is removed before the test
        // starts.
        folder = std::filesystem::temp_directory_path() /
                 ("qhd-kept-description-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        path = (folder / "cache" / "description").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::vector<uint8_t> File() const {
        // A missing file gives an empty vector, not an error.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Write(const std::vector<uint8_t>& bytes) const {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a reader opens the path. It makes no folders: KeepDescription has to have run
        // first. Truncating matters because several damaged files are shorter than the one they
        // replace.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // After a change to the records: their hash made again, so only the check meant is left.
    static void Rehash(std::vector<uint8_t>* file) {
        // The file must hold at least the head, otherwise this unsigned subtraction wraps round.
        // Head bytes 40 to 47 take the size of the records and bytes 48 to 55 their hash, both in
        // the machine's own byte order.
        const uint64_t size = file->size() - kKeptDescriptionHeadBytes;
        const uint64_t hash = ContentHash(file->data() + kKeptDescriptionHeadBytes, size);
        std::memcpy(file->data() + 40, &size, 8);
        std::memcpy(file->data() + 48, &hash, 8);
    }

    std::filesystem::path folder;
    std::string path;
    // The store gets these bytes as the identity of the description. The records kept with them
    // come from EveryKind, not from parsing this text.
    const std::string source = "<quentaHD Size=\"1234,567\"><Interface/></quentaHD>";
    const uint8_t* Source() const { return reinterpret_cast<const uint8_t*>(source.data()); }
};

TEST_F(KeptDescription, EveryKindAndItsNotesReadBackAsKept) {
    const GuiDescription kept = EveryKind();
    const DescriptionReport notes = SomeNotes();
    ASSERT_TRUE(KeepDescription(path, Source(), source.size(), kept, notes)); // the folder is made
    GuiDescription read;
    DescriptionReport readNotes;
    ASSERT_TRUE(ReadKeptDescription(path, Source(), source.size(), &read, &readNotes));
    EXPECT_TRUE(read == kept);
    ExpectSameNotes(readNotes, notes);
    // Each alternative of the record block came back as itself.
    ASSERT_EQ(read.frames.size(), 2u);
    ASSERT_EQ(read.frames[0].children.size(), 1u);
    // One is taken off for InterfaceProps, which the parent of these children holds: 19 children
    // stand for 20 alternatives. A new alternative in ElementProps fails here until EveryKind has
    // an element for it.
    EXPECT_EQ(read.frames[0].children[0].children.size(), std::variant_size_v<ElementProps> - 1);
}

TEST_F(KeptDescription, AFileNotMadeForTheseBytesAndThisReaderIsNotUsed) {
    ASSERT_TRUE(KeepDescription(path, Source(), source.size(), EveryKind(), SomeNotes()));
    const std::vector<uint8_t> good = File();
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>*);
    };
    // Flipping a bit with ^= 1 changes the byte whatever its value was. The cases without Rehash
    // may be refused by the size or the hash; those hashed anew get past both, so the decoder
    // itself has to notice the missing or surplus bytes.
    const Case cases[] = {
        {"another magic", [](std::vector<uint8_t>* f) { (*f)[3] ^= 1; }},
        {"another layout", [](std::vector<uint8_t>* f) { (*f)[8] ^= 1; }},
        {"another reader", [](std::vector<uint8_t>* f) { (*f)[16] ^= 1; }},
        {"a record byte changed", [](std::vector<uint8_t>* f) { (*f)[kKeptDescriptionHeadBytes + 20] ^= 1; }},
        {"cut short", [](std::vector<uint8_t>* f) { f->resize(f->size() - 3); }},
        {"cut short, hashed anew", [](std::vector<uint8_t>* f) { f->resize(f->size() - 3), Rehash(f); }},
        {"bytes after the records, hashed anew", [](std::vector<uint8_t>* f) { f->push_back(0), Rehash(f); }},
        {"a frame count beyond the file, hashed anew",
         [](std::vector<uint8_t>* f) {
             // The four bytes at offset 8 of the records become 0xFFFFFFFF, which is 4294967295
             // when read unsigned, far more frames than the file has bytes.
             std::memset(f->data() + kKeptDescriptionHeadBytes + 8, 0xFF, 4);
             Rehash(f);
         }},
        {"only the head", [](std::vector<uint8_t>* f) { f->resize(kKeptDescriptionHeadBytes); }},
        {"less than a head", [](std::vector<uint8_t>* f) { f->resize(10); }},
        {"empty", [](std::vector<uint8_t>* f) { f->clear(); }},
    };
    for (const Case& c : cases) {
        // Damage is done to a fresh copy, so that one case does not carry over into the next.
        std::vector<uint8_t> file = good;
        c.damage(&file);
        Write(file);
        GuiDescription read;
        DescriptionReport notes;
        EXPECT_FALSE(ReadKeptDescription(path, Source(), source.size(), &read, &notes)) << c.what;
        // A refused file must not leave half-read records behind, even where decoding had already
        // begun.
        EXPECT_TRUE(read.frames.empty() && notes.notes.empty()) << c.what;
    }
    // With the intact file back in place, the refusals below come from the arguments and not from
    // the file.
    Write(good);
    GuiDescription read;
    DescriptionReport notes;
    // The last '>' becomes '!', so the length agrees and the content alone tells the two sources
    // apart.
    const std::string other = source.substr(0, source.size() - 1) + "!";
    EXPECT_FALSE(ReadKeptDescription(path, reinterpret_cast<const uint8_t*>(other.data()), other.size(),
                                     &read, &notes))
        << "other bytes of the same length";
    EXPECT_FALSE(ReadKeptDescription(path, Source(), source.size() - 1, &read, &notes)) << "fewer bytes";
    EXPECT_FALSE(ReadKeptDescription(path + "-none", Source(), source.size(), &read, &notes)) << "no file";
    EXPECT_FALSE(ReadKeptDescription(folder.string(), Source(), source.size(), &read, &notes)) << "a folder";
    EXPECT_FALSE(ReadKeptDescription("", Source(), source.size(), &read, &notes)) << "no name";
    // The same file still reads after the refusals, which shows that they neither changed nor
    // removed it.
    EXPECT_TRUE(ReadKeptDescription(path, Source(), source.size(), &read, &notes));
}

TEST_F(KeptDescription, EveryShorterEncodingFailsToDecode) {
    const std::vector<uint8_t> bytes = EncodeDescription(EveryKind(), SomeNotes());
    // The full length is left out, since that one decodes. The buffer stays whole and just the
    // length passed in shrinks, so the decoder must stop by that length at whatever field the cut
    // falls in.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        GuiDescription read;
        DescriptionReport notes;
        // ASSERT ends the test at the first bad cut instead of repeating the failure for thousands
        // of lengths.
        ASSERT_FALSE(DecodeDescription(bytes.data(), cut, &read, &notes)) << cut;
        ASSERT_TRUE(read.frames.empty() && notes.notes.empty()) << cut;
    }
}

// What would not come back as it went is not kept: the start parses again instead.
TEST_F(KeptDescription, RecordsThatDoNotReadBackAsParsedAreNotKept) {
    // The remaining records are those that are kept without trouble in the first test, so the NaN
    // is the one cause for refusal.
    GuiDescription nan = EveryKind();
    nan.frames[1].rect.width = std::numeric_limits<float>::quiet_NaN(); // unequal even to itself
    EXPECT_FALSE(KeepDescription(path, Source(), source.size(), nan, {}));
    // Returning false is not enough: no file may stay behind for a later start to find.
    EXPECT_FALSE(std::filesystem::exists(path));

    // Deeper than the decoder follows.
    GuiDescription deep;
    GuiElement chain;
    chain.type = kElementInterface;
    // Each pass wraps the chain in a new parent, moving it in and then taking the parent as the
    // new chain. After 300 passes the chain is 301 elements deep, against the three levels of
    // EveryKind.
    for (int depth = 0; depth < 300; ++depth) {
        GuiElement parent;
        parent.type = kElementInterface;
        parent.children.push_back(std::move(chain));
        chain = std::move(parent);
    }
    deep.frames.push_back(std::move(chain));
    EXPECT_FALSE(KeepDescription(path, Source(), source.size(), deep, {}));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(KeepDescription("", Source(), source.size(), EveryKind(), {})) << "no name";
}

} // namespace
} // namespace toolkit
