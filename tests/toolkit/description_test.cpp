// The GUI description read from a pack and from the Config folder into its records.

#include "base/pack.h"
#include "platform/controls/message_box.h"
#include "platform/draw/surface.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xml_builder.h"
#include "toolkit/description/description_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace toolkit;

namespace {

// Red sits in the lowest byte: Rgb(1, 2, 3) is 1 + 512 + 196608 = 197121. Channels must lie within
// 0 to 255, or they spill into their neighbours.
constexpr int32_t Rgb(int32_t r, int32_t g, int32_t b) {
    return r | (g << 8) | (b << 16);
}

std::string FixtureText() {
    // Binary mode keeps the line ends as they are in the file. A fixture that cannot be opened
    // gives an empty string, which the first DescriptionFiles test asserts against before it uses
    // the text.
    std::ifstream in(QHD_SOURCE_DIR "/tests/fixtures/toolkit/quentaHD_gui.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int LineOf(const std::string& text, const std::string& fragment) {
    size_t at = text.find(fragment);
    return at == std::string::npos ? -1
                                   : 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

std::u16string U16(const std::string& s) {
    // Each byte becomes one UTF-16 unit without decoding, which is right for ASCII alone. The path
    // of the temporary folder therefore has to be ASCII.
    return {s.begin(), s.end()};
}

void WriteText(const std::string& path, const std::string& text) {
    // An output stream does not make folders, so the Config folder has to exist before the file is
    // written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteBytes(path, Bytes(text));
}

void WritePack(const std::string& path, const std::vector<PackFile>& files) {
    std::vector<uint8_t> pack;
    std::string error;
    // ASSERT needs a function returning void and leaves just this helper. After a failed build no
    // pack is written and the calling test carries on with what is on disk.
    ASSERT_TRUE(BuildPack(files, &pack, &error)) << error;
    WriteBytes(path, pack);
}

const GuiElement& Element(const GuiDescription& d, int32_t id) {
    // The search covers nested levels as well, so callers need not know where an element sits. The
    // reference points into d and is good for as long as d is.
    const GuiElement* e = FindElement(d.frames, id);
    if (!e) {
        ADD_FAILURE() << "no element " << id;
        // A static element gives the caller something valid to refer to after the failure is
        // recorded.
        static GuiElement none;
        return none;
    }
    return *e;
}

// Every block of the fixture, as the description gives it.
void ExpectFixtureRecords(const GuiDescription& d, const std::string& text) {
    EXPECT_EQ(d.designWidth, 1280);
    EXPECT_EQ(d.designHeight, 720);
    // frames[0] and frames[1] are used below, so a wrong count has to stop here.
    ASSERT_EQ(d.frames.size(), 2u);

    const GuiElement& main = d.frames[0];
    EXPECT_EQ(main.type, kElementInterface);
    EXPECT_EQ(main.id, 1);
    EXPECT_EQ(main.parentId, -1);
    EXPECT_EQ(main.name, u"Main");
    // The name stays as written in the document, without the program folder in front, because the
    // callers of this helper read with imagePack set.
    EXPECT_EQ(main.fileName, u"\\Image\\main_bg.png");
    EXPECT_EQ(main.description, u"main frame");
    EXPECT_EQ(main.backColor, Rgb(29, 29, 29));
    EXPECT_EQ(main.backAlpha, 200);
    EXPECT_EQ(main.rect, (plat::RectF{0, 0, 1280, 720}));
    EXPECT_EQ(main.dblClickEnable, 1);
    EXPECT_TRUE(main.hasChildList);
    // Direct children in document order. ID 17 is absent from the expected list because that knob
    // sits inside layout 16 and is looked at there.
    std::vector<int32_t> ids;
    for (const GuiElement& child : main.children) {
        ids.push_back(child.id);
        EXPECT_EQ(child.parentId, 1);
    }
    EXPECT_EQ(ids,
              (std::vector<int32_t>{10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28}));
    EXPECT_EQ(*main.Props<InterfaceProps>(),
              (InterfaceProps{1, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0x90000000u, 0x88u}));
    // propsSize is the size of the element's own block, so it follows InterfaceProps when that
    // gets a new field. Scroll bar 28, which has no block, must give 0.
    EXPECT_EQ(main.propsSize, static_cast<int32_t>(sizeof(InterfaceProps)));

    const GuiElement& dialog = d.frames[1];
    EXPECT_EQ(*dialog.Props<InterfaceProps>(),
              (InterfaceProps{0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0x46000000u, 0}));
    EXPECT_EQ(dialog.rect, (plat::RectF{-1, -1, 0, 0}));

    const GuiElement& button = Element(d, 10);
    EXPECT_EQ(button.type, kElementSwButton);
    EXPECT_EQ(button.visible, 0);
    EXPECT_EQ(button.enabled, 0);
    EXPECT_EQ(button.rect, (plat::RectF{10, 10, 40, 20}));
    EXPECT_FALSE(button.hasChildList);
    EXPECT_EQ(button.Props<SwButtonProps>()->timer, 1);

    const GuiElement& multi = Element(d, 11);
    EXPECT_EQ(multi.stateCount, 3);
    EXPECT_EQ(multi.initState, 1);
    EXPECT_EQ(multi.transparent, 1);
    EXPECT_EQ(multi.mousePressEvent, 1);
    EXPECT_EQ(multi.mouseUnpressEvent, 1);
    // The shape carries its own list of numbers, six here and four in slider 19, so the reader
    // cannot count on a fixed length.
    EXPECT_EQ(*multi.Props<MultiStateProps>(), (MultiStateProps{250, 1, 40, {3, {0, 0, 40, 0, 40, 20}}}));

    const GuiElement& grid = Element(d, 12);
    EXPECT_EQ(grid.layout, 0);
    EXPECT_EQ(grid.rect, plat::RectF{});
    // The nine colours use the numbers 1 to 27 once each, so two swapped colours, or two swapped
    // channels within one, give a different value. Keep them distinct when the fixture changes.
    GridProps gridProps{8,
                        u"\\Image\\left.png",
                        2,
                        u"\\Image\\right.png",
                        3,
                        Rgb(1, 2, 3),
                        Rgb(4, 5, 6),
                        Rgb(7, 8, 9),
                        Rgb(10, 11, 12),
                        Rgb(13, 14, 15),
                        Rgb(16, 17, 18),
                        Rgb(19, 20, 21),
                        Rgb(22, 23, 24),
                        Rgb(25, 26, 27),
                        {u"Arial", 10, 1, 0},
                        {u"DejaVu Sans", 9, 3, 2}};
    EXPECT_EQ(*grid.Props<GridProps>(), gridProps);

    TextLineProps text13{Rgb(10, 20, 30),
                         200,
                         u"Hello",
                         0x8025,
                         14,
                         u"DejaVu Sans",
                         3,
                         16,
                         1,
                         3,
                         {120, 40},
                         0,
                         100,
                         2,
                         0,
                         1,
                         0,
                         3};
    EXPECT_EQ(*Element(d, 13).Props<TextLineProps>(), text13);
    EXPECT_EQ(*Element(d, 14).Props<PrgBarProps>(), (PrgBarProps{1, 1, -1.5, 2.5}));
    EXPECT_EQ(*Element(d, 15).Props<MotionSliderProps>(),
              (MotionSliderProps{{0, 0, 10, 10}, {0, 10, 10, 10}, {}, {5, 5, 10, 20}}));

    const GuiElement& layout = Element(d, 16);
    EXPECT_EQ(*layout.Props<LayoutProps>(), (LayoutProps{1, 2, {10, 20, 100, 50}, 0, 1, 0}));
    // The knob is taken by index next, so the layout must have its one child.
    ASSERT_EQ(layout.children.size(), 1u);
    const GuiElement& knob = layout.children[0];
    // The parent is the nearest enclosing element, layout 16, and not the frame the layout belongs
    // to.
    EXPECT_EQ(knob.parentId, 16);
    // The line is worked out from the fixture text, so adding lines above the knob does not break
    // this. The fragment has to match the fixture's spelling, quotes included.
    EXPECT_EQ(knob.line, LineOf(text, "<knob ID=\"17\""));
    KnobProps knobProps{-12,
                        12,
                        {-135, 135},
                        12,
                        {2, 5, 10},
                        0.24,
                        1,
                        {6, 7},
                        0,
                        {100, 120},
                        u"\\Image\\cursor.png",
                        {1, 2, 30, 40},
                        5};
    EXPECT_EQ(*knob.Props<KnobProps>(), knobProps);

    EXPECT_EQ(*Element(d, 18).Props<ToastProps>(), (ToastProps{3000, 50, 25, 700, {10, 20}, u"Saved"}));
    SliderProps slider{2, -12, 12, 12, {1, 4, 8}, 0.5, 1, {5, 10, 100, 10}, {8, 12}, 1, {1, {0, 0, 10, 10}}};
    EXPECT_EQ(*Element(d, 19).Props<SliderProps>(), slider);
    EXPECT_EQ(*Element(d, 20).Props<ListProps>(), (ListProps{6, Rgb(1, 1, 1), Rgb(2, 2, 2), Rgb(3, 3, 3),
                                                             Rgb(4, 4, 4), 0x26, 11, u"DejaVu Serif"}));
    EXPECT_EQ(*Element(d, 21).Props<LineProps>(), (LineProps{2, 4, Rgb(0, 0, 255), 44, 1, 3.5}));
    EXPECT_EQ(*Element(d, 22).Props<ChartProps>(), (ChartProps{0, {20, -30, 20000, 30}}));
    CtrlPointsProps points{
        5,  0, 0, {20, -24, 20000, 24}, Rgb(1, 2, 3), Rgb(4, 5, 6), 128, {6, 10}, 9, u"DejaVu Sans", 1, 1,
        20, 6, 8};
    EXPECT_EQ(*Element(d, 23).Props<CtrlPointsProps>(), points);
    ComboboxProps combo{{0, 0, 80, 20},
                        Rgb(9, 9, 9),
                        0x24,
                        10,
                        u"DejaVu Sans",
                        3,
                        Rgb(1, 1, 1),
                        Rgb(2, 2, 2),
                        Rgb(3, 3, 3),
                        Rgb(4, 4, 4),
                        Rgb(5, 5, 5),
                        u"DejaVu Sans",
                        10,
                        3,
                        0x24};
    EXPECT_EQ(*Element(d, 24).Props<ComboboxProps>(), combo);
    EXPECT_EQ(*Element(d, 25).Props<EditboxProps>(),
              (EditboxProps{1, 13, u"DejaVu Sans Mono", 4, 1, 1, 1, 8}));
    MixerBlockProps mixer{4, {0, 25, 50, 75}, 2, 6, 5, 4, 2, 20, Rgb(0, 255, 0), 100};
    EXPECT_EQ(*Element(d, 26).Props<MixerBlockProps>(), mixer);
    EXPECT_EQ(*Element(d, 27).Props<TreeViewProps>(),
              (TreeViewProps{10, u"DejaVu Sans", 2, 18, u"\\Image\\tree16.png;\\Image\\tree24.png",
                             Rgb(1, 2, 3), Rgb(4, 5, 6)}));
    const GuiElement& scroll = Element(d, 28);
    EXPECT_EQ(scroll.type, kElementScrollBar);
    // A scroll bar is described by the common fields alone: its type and rectangle are set, while
    // the variant keeps its empty alternative.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(scroll.props));
    EXPECT_EQ(scroll.propsSize, 0);
    EXPECT_EQ(scroll.rect, (plat::RectF{1260, 0, 17, 400}));

    // An upper-case nested name is still a text line; all its values are defaults.
    const GuiElement& plain = Element(d, 30);
    EXPECT_EQ(plain.type, kElementTextLine);
    EXPECT_EQ(plain.parentId, 2);
    // An attribute left out of the document takes the value shown here, so a changed default in
    // the reader shows up at this line.
    TextLineProps defaults{0xFFFFFF, 255, u"", 0, 12, u"Arial", 0, -1, 0, 0, {255, 255}, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(*plain.Props<TextLineProps>(), defaults);
    EXPECT_EQ(plain.visible, 1);
    EXPECT_EQ(plain.stateCount, 1);
    // Results of Rgb run from 0 to 0xFFFFFF, so -1 cannot be mistaken for a colour, black
    // included.
    EXPECT_EQ(plain.backColor, -1);
    EXPECT_EQ(plain.backAlpha, 255);
}

class DescriptionFiles : public ::testing::Test {
protected:
    // The callback stands in for the system message box and notes the call in missing_. It holds a
    // pointer to the fixture, so the options must not outlive the test.
    DescriptionOptions Options(bool imagePack) const {
        DescriptionOptions options;
        options.programFolder = U16(folder_.path());
        options.imagePack = imagePack;
        options.onImageNotFound = [this](const std::u16string& name, int32_t id) {
            missing_.push_back({name, id});
        };
        return options;
    }

    TempFolder folder_;
    // Mutable because Options is const and its callback still has to append. Entries pile up over
    // several reads until a test clears them.
    mutable std::vector<std::pair<std::u16string, int32_t>> missing_;
};

TEST_F(DescriptionFiles, FixtureReadsFromThePackAndFromTheFolderIntoTheSameRecords) {
    std::string text = FixtureText();
    ASSERT_FALSE(text.empty());

    // No pack exists yet, so this read has to fall back to the Config folder.
    WriteText(folder_ / "Config/quentaHD_gui.xml", text);
    GuiDescription fromFolder;
    DescriptionReport report;
    ASSERT_EQ(ReadDescription(Options(true), &fromFolder, &report), kDescriptionOk) << FormatReport(report);
    ExpectFixtureRecords(fromFolder, text);

    // The pack, once present, is the only source: the folder file is still there.
    WritePack(folder_ / "quentaHD.sys", {{u"readme.txt", Bytes("x")}, {u"QUENTAHD_GUI.XML", Bytes(text)}});
    // The entry is stored as QUENTAHD_GUI.XML while the folder file is quentaHD_gui.xml, so
    // looking it up in the pack must not depend on case. It is also the second entry, not the
    // first.
    GuiDescription fromPack;
    ASSERT_EQ(ReadDescription(Options(true), &fromPack, &report), kDescriptionOk) << FormatReport(report);
    ExpectFixtureRecords(fromPack, text);
    EXPECT_EQ(fromPack, fromFolder);
    // None of the fixture's images are in the temporary folder. With imagePack set, their absence
    // is not reported.
    EXPECT_TRUE(missing_.empty());
}

TEST_F(DescriptionFiles, Utf16DocumentReadsLikeUtf8) {
    std::string text = FixtureText();
    // The declared encoding has to agree with the bytes handed over. The fixture must contain
    // "utf-8": without it, replace throws.
    text.replace(text.find("utf-8"), 5, "utf-16");
    // Widening byte by byte gives proper UTF-16 as long as the fixture is plain ASCII. Line breaks
    // stay where they were, so the line numbers taken from text still fit.
    std::u16string wide(text.begin(), text.end());
    GuiDescription d;
    // Data and size come from two equal temporaries. Both live until the whole statement ends, so
    // the pointer is good throughout the parse.
    ASSERT_EQ(
        ParseDescription(Utf16Bytes(wide, false).data(), Utf16Bytes(wide, false).size(), Options(true), &d),
        kDescriptionOk);
    ExpectFixtureRecords(d, text);
}

TEST_F(DescriptionFiles, StatusCodes) {
    // The same d serves the reads below, so the frame counts also show that a failed read leaves
    // no frames over from the one before.
    GuiDescription d;
    EXPECT_EQ(ReadDescription(Options(true), &d), kDescriptionMissing);

    // A folder takes the name of the file. It has to go again before the texts below can be
    // written under that name.
    std::filesystem::create_directories(folder_ / "Config/quentaHD_gui.xml");
    EXPECT_EQ(ReadDescription(Options(true), &d), kDescriptionMissing) << "a folder is no file";
    std::filesystem::remove(folder_ / "Config/quentaHD_gui.xml");

    WriteText(folder_ / "Config/quentaHD_gui.xml", "");
    // A file that exists but has no bytes is told apart from one that is not there.
    EXPECT_EQ(ReadDescription(Options(true), &d), kDescriptionEmpty);

    const std::string good = "<quentaHD><Interface ID='1'/></quentaHD>";
    // A frame without a usable ID is dropped and the document still counts as good, with no
    // frames. Without an Interface element at all the document is bad. The names of the root and
    // the frames depend on case, so 'interface' and 'QuentaHD' are refused.
    const struct {
        const char* text;
        int32_t status;
        size_t frames;
    } documents[] = {
        {"<quentaHD><Interface ID='1'/></quentaHD>", kDescriptionOk, 1},
        {"<quentaHD><Interface/></quentaHD>", kDescriptionOk, 0},
        {"<quentaHD><Interface ID='-1'><knob ID='3'/></Interface></quentaHD>", kDescriptionOk, 0},
        {"<quentaHD><interface ID='1'/></quentaHD>", kDescriptionBadDocument, 0},
        {"<quentaHD/>", kDescriptionBadDocument, 0},
        {"<QuentaHD><Interface ID='1'/></QuentaHD>", kDescriptionBadDocument, 0},
        {"<quentaHD><Interface ID='1'>", kDescriptionBadDocument, 0},
        {"plain text", kDescriptionBadDocument, 0},
    };
    for (const auto& doc : documents) {
        WriteText(folder_ / "Config/quentaHD_gui.xml", doc.text);
        EXPECT_EQ(ReadDescription(Options(true), &d), doc.status) << doc.text;
        EXPECT_EQ(d.frames.size(), doc.frames) << doc.text;
    }
    // A null buffer given straight to the parser has its own status, unlike the empty file read
    // above.
    EXPECT_EQ(ParseDescription(nullptr, 0, Options(true), &d), kDescriptionNoBytes);

    // A pack without the entry, or with an empty one, is not passed over for the folder.
    WriteText(folder_ / "Config/quentaHD_gui.xml", good);
    // The folder still holds a good document through these three packs, so falling back to it
    // would show as kDescriptionOk. A file that is no pack at all is treated like a pack without
    // the entry.
    WritePack(folder_ / "quentaHD.sys", {{u"other.xml", Bytes(good)}});
    EXPECT_EQ(ReadDescription(Options(true), &d), kDescriptionEmpty);
    WritePack(folder_ / "quentaHD.sys", {{u"quentaHD_gui.xml", {}}});
    EXPECT_EQ(ReadDescription(Options(true), &d), kDescriptionEmpty);
    WriteBytes(folder_ / "quentaHD.sys", Bytes("not a pack"));
    EXPECT_EQ(ReadDescription(Options(true), &d), kDescriptionEmpty);
}

TEST_F(DescriptionFiles, FolderModeResolvesFileNamesAndReportsMissingImages) {
    // Real PNG files are written for two of the names in the document: knob.png and cursor.png.
    // The other three names have no file.
    plat::Surface pixel(2, 2);
    std::filesystem::create_directories(folder_ / "Image");
    ASSERT_TRUE(pixel.WritePng(folder_ / "Image/knob.png"));
    ASSERT_TRUE(pixel.WritePng(folder_ / "Image/cursor.png"));
    std::string text =
        "<quentaHD>\n<Interface ID='1'>\n"
        "  <knob ID='5' FileName='\\Image\\knob.png' FileNameCursor='\\Image\\nocursor.png'/>\n"
        "  <knob ID='6' FileName='\\Image\\missing.png' FileNameCursor='\\Image\\cursor.png'/>\n"
        "  <grid ID='7' LeftIconsFileName='\\Image\\gone.png'/>\n"
        "  <textline ID='8'/>\n"
        "</Interface>\n</quentaHD>";
    WriteText(folder_ / "Config/quentaHD_gui.xml", text);

    GuiDescription d;
    DescriptionReport report;
    // Without the image pack, names refer to files under the program folder and are looked up
    // there. Missing ones do not change the status.
    ASSERT_EQ(ReadDescription(Options(false), &d, &report), kDescriptionOk);
    std::u16string base = U16(folder_.path());
    // The folder goes in front and the backslashes of the document stay in the record, although
    // the file was written with a forward slash. The lookup must cope with both.
    EXPECT_EQ(Element(d, 5).fileName, base + u"\\Image\\knob.png");
    EXPECT_EQ(Element(d, 5).Props<KnobProps>()->cursorFile, u"");
    // A name whose file is missing becomes empty rather than staying as a path that cannot be
    // opened. The cursor of the same knob is resolved on its own and survives.
    EXPECT_EQ(Element(d, 6).fileName, u"");
    EXPECT_EQ(Element(d, 6).Props<KnobProps>()->cursorFile, base + u"\\Image\\cursor.png");
    EXPECT_EQ(Element(d, 7).Props<GridProps>()->leftIconsFile, u"");
    EXPECT_NE(FindElement(d.frames, 8), nullptr) << "reading goes on after a missing image";
    // Only "FileName" shows the box; the cursor and icon files are dropped silently.
    ASSERT_EQ(missing_.size(), 1u);
    // The callback gets the name as the document has it, without the program folder in front.
    EXPECT_EQ(missing_[0].first, u"\\Image\\missing.png");
    EXPECT_EQ(missing_[0].second, 6);
    EXPECT_NE(FormatReport(report).find("line 4, element 6: file not found"), std::string::npos)
        << FormatReport(report);

    // With the image pack present, names are pack keys and stay as written.
    missing_.clear();
    ASSERT_EQ(ReadDescription(Options(true), &d), kDescriptionOk);
    // The same missing file as before, now kept, because nothing is looked up on disk in this
    // mode.
    EXPECT_EQ(Element(d, 6).fileName, u"\\Image\\missing.png");
    EXPECT_TRUE(missing_.empty());
}

TEST_F(DescriptionFiles, MissingImageGoesThroughTheSystemMessageBox) {
    WriteText(folder_ / "Config/quentaHD_gui.xml",
              "<quentaHD><Interface ID='1'><knob ID='42' FileName='\\Image\\x.png'/></Interface></quentaHD>");
    // Boxes are recorded while this object exists, so it has to be made before the read.
    plat::RecordingMessageBoxes boxes;
    // No callback is set and imagePack keeps its default, so the missing file ends up in the
    // system message box.
    DescriptionOptions options;
    options.programFolder = U16(folder_.path());
    GuiDescription d;
    ASSERT_EQ(ReadDescription(options, &d), kDescriptionOk);
    std::vector<plat::MessageBoxRecord> records = boxes.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].owner, 0u);
    EXPECT_EQ(records[0].caption, u"Image not found");
    // The text is the name as written, a line break and the element's ID in brackets.
    EXPECT_EQ(records[0].text, u"\\Image\\x.png\n[42]");
    EXPECT_EQ(records[0].flags, plat::mb::IconError);
}

TEST(DescriptionReport, SaysWhereTheDescriptionBroke) {
    DescriptionOptions options;
    options.imagePack = true;
    GuiDescription d;
    DescriptionReport report;
    std::string broken = "<quentaHD>\n<Interface ID='1'>\n<knob ID='2'>\n</Interface>\n</quentaHD>";
    EXPECT_EQ(ParseDescription(reinterpret_cast<const uint8_t*>(broken.data()), broken.size(), options, &d,
                               &report),
              kDescriptionBadDocument);
    ASSERT_FALSE(report.notes.empty());
    EXPECT_EQ(report.notes[0].line, 4) << FormatReport(report);

    // Clears the notes of the broken document before the next one is read.
    report = {};
    std::string skipped = "<quentaHD>\n<Interface ID='1'>\n<knob Name='a'>\n<slider ID='3'/>\n</knob>\n"
                          "<MixerBlock ID='9' NumBlock='0'/>\n<widget ID='4'/>\n</Interface>\n</quentaHD>";
    ASSERT_EQ(ParseDescription(reinterpret_cast<const uint8_t*>(skipped.data()), skipped.size(), options, &d,
                               &report),
              kDescriptionOk);
    std::string text = FormatReport(report);
    EXPECT_NE(text.find("line 3: <knob> without a valid ID"), std::string::npos) << text;
    EXPECT_NE(text.find("line 6, element 9: NumBlock 0 clamped"), std::string::npos) << text;
    EXPECT_NE(text.find("line 7: unknown element <widget>"), std::string::npos) << text;
    EXPECT_EQ(FindElement(d.frames, 3), nullptr) << "children of a skipped element are skipped";
}

// Frames are read on several threads at once: the records and the notes, in document order,
// are those one thread gives, whatever the sizes of the frames and where the notes fall.
TEST(DescriptionReport, FramesReadOnSeveralThreadsGiveWhatOneThreadGives) {
    std::string text = "<quentaHD Size='1020,600'>\n";
    for (int frame = 0; frame < 40; ++frame) {
        // A frame without an ID is dropped whole, as are its notes' elements.
        text += frame % 9 == 4 ? "<Interface Name='no id'>\n"
                               : "<Interface ID='" + std::to_string(1000 * (frame + 1)) + "' Visible='" +
                                     std::to_string(frame % 3 == 0) + "'>\n";
        // Frame sizes vary, so threads finish their frames out of order.
        for (int k = 0; k < (frame * 7) % 23; ++k) {
            // IDs follow the frame: frame 2 has ID 3000 and its elements start at 3001. At most 22
            // elements fit the formula, so these IDs stay below the next frame's 4000.
            const std::string id = std::to_string(1000 * (frame + 1) + k + 1);
            // Adding the frame number shifts the order of kinds from one frame to the next. Cases
            // 1, 2 and 3 give rise to notes, the other two do not, so notes fall at different
            // places in the frames.
            switch ((frame + k) % 5) {
            case 0:
                text += "<knob ID='" + id + "' lPxPos='1' tPxPos='2' rPxPos='30' bPxPos='40'/>\n";
                break;
            case 1:
                text += "<widget ID='" + id + "'/>\n";
                break;
            case 2:
                text += "<MixerBlock ID='" + id + "' NumBlock='0'/>\n";
                break;
            case 3:
                text += "<layout ID='" + id + "'><knob Name='x'/><slider ID='" + id + "0'/></layout>\n";
                break;
            default:
                text += "<TextLine ID='" + id + "' Text='t" + id + "'/>\n";
                break;
            }
        }
        text += "</Interface>\n";
    }
    text += "</quentaHD>\n";
    auto parse = [&text](int threads, GuiDescription* d, DescriptionReport* report) {
        DescriptionOptions options;
        options.imagePack = true;
        options.readThreads = threads;
        return ParseDescription(reinterpret_cast<const uint8_t*>(text.data()), text.size(), options, d,
                                report);
    };
    GuiDescription one;
    DescriptionReport oneReport;
    ASSERT_EQ(parse(1, &one, &oneReport), kDescriptionOk);
    // Of the 40 frames, numbers 4, 13, 22 and 31 have no ID and are dropped, which leaves 36.
    ASSERT_EQ(one.frames.size(), 36u);
    // With few notes a wrong order could go unseen, so the comparison below needs a good number of
    // them.
    ASSERT_GT(oneReport.notes.size(), 40u);
    // Zero goes through the same comparison as the explicit thread counts.
    for (int threads : {2, 3, 4, 0}) {
        SCOPED_TRACE(threads);
        // Threads are scheduled differently from run to run, so a wrong merge order may show in
        // some runs and not in others.
        for (int run = 0; run < 5; ++run) {
            GuiDescription several;
            DescriptionReport report;
            ASSERT_EQ(parse(threads, &several, &report), kDescriptionOk);
            EXPECT_TRUE(several == one);
            // The formatted text covers what the notes say as well as their order.
            EXPECT_EQ(FormatReport(report), FormatReport(oneReport));
        }
    }
}

TEST(FindElement, SearchesDepthFirstIntoEveryLevel) {
    // ID 4 occurs twice on purpose: three levels down in the first frame and directly under frame
    // 6. A search level by level would meet the one under frame 6 first, so a parent of 3 shows
    // that the first frame is searched to the bottom before the second.
    std::string text =
        "<quentaHD><Interface ID='1'><layout ID='2'><layout ID='3'><knob ID='4'/></layout></layout>"
        "<knob ID='5'/></Interface><Interface ID='6'><knob ID='4'/></Interface></quentaHD>";
    DescriptionOptions options;
    options.imagePack = true;
    GuiDescription d;
    ASSERT_EQ(ParseDescription(reinterpret_cast<const uint8_t*>(text.data()), text.size(), options, &d),
              kDescriptionOk);
    const GuiElementNode* nested = FindElement(d.frames, 4);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->parentId, 3) << "the first in depth-first order";
    EXPECT_EQ(FindElement(d.frames, 5)->parentId, 1);
    // Frame 6 is in the list itself, so the shallow search finds it, while layout 2 is a child and
    // stays out of reach.
    EXPECT_EQ(FindElement(d.frames, 6, false)->type, kElementInterface);
    EXPECT_EQ(FindElement(d.frames, 2, false), nullptr) << "without deep only the list itself";
    EXPECT_EQ(FindElement(d.frames, 99), nullptr);
    // An empty list gives null like an unknown ID does.
    EXPECT_EQ(FindElement(std::vector<GuiElementNode>{}, 1), nullptr);
}

} // namespace
