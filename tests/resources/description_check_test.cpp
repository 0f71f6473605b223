// The GUI description as shipped, and the check that guards it in the build.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sys/wait.h>

#include "base/pack.h"
#include "tests/support/temp_folder.h"
#include "tools/qhd-gui/description_check.h"

namespace {

namespace fs = std::filesystem;
using guicheck::BuildDescription;
using guicheck::ImageTable;
using guicheck::Source;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Fixture(const std::string& name) {
    return std::string(QHD_SOURCE_DIR) + "/tests/fixtures/resources/" + name;
}

// The pictures the fixtures name.
const ImageTable& FixtureImages() {
    static const ImageTable images = {
        {"bg.png", {200, 100}},  {"button.png", {256, 24}}, {"thumb.png", {80, 12}},
        {"knob.png", {120, 40}}, {"cursor.png", {18, 6}},   {"icons.png", {64, 16}},
    };
    return images;
}

std::vector<std::string> CheckFixture(const std::string& name) {
    return BuildDescription({{name, ReadAll(Fixture(name))}}, &FixtureImages(), nullptr);
}

// The shipped description: the root and the frames, in the order the build merges them.
std::vector<Source> ShippedSources() {
    std::string folder = std::string(QHD_SOURCE_DIR) + "/resources/gui/";
    std::vector<Source> sources{{"quentaHD.xml", ReadAll(folder + "quentaHD.xml")}};
    std::vector<std::string> frames;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        if (e.path().extension() == ".xml" && std::isdigit(static_cast<unsigned char>(name[0])))
            frames.push_back(name);
    }
    std::sort(frames.begin(), frames.end());
    for (const std::string& f : frames)
        sources.push_back({f, ReadAll(folder + f)});
    return sources;
}

TEST(DescriptionCheck, ShippedDescriptionPassesAgainstTheBuiltImagePack) {
    ImageTable images;
    std::string error;
    ASSERT_TRUE(guicheck::ReadImagePack(std::string(QHD_BIN_DIR) + "/quentaHD.dat", &images, &error))
        << error;
    std::string merged;
    std::vector<std::string> problems = BuildDescription(ShippedSources(), &images, &merged);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_NE(merged.find("<quentaHD Size=\"1020,600\""), std::string::npos);
}

TEST(DescriptionCheck, DescriptionPackHoldsTheMergedDocumentAsPlainXml) {
    std::string merged;
    ASSERT_TRUE(BuildDescription(ShippedSources(), nullptr, &merged).empty());
    std::u16string path = u"";
    for (char c : std::string(QHD_BIN_DIR) + "/quentaHD.sys")
        path += static_cast<char16_t>(c);
    uint8_t* data = nullptr;
    int32_t size = ReadPackEntry(path.c_str(), u"QUENTAHD_GUI.XML", &data);
    ASSERT_GT(size, 0);
    std::string entry(reinterpret_cast<char*>(data), static_cast<size_t>(size));
    delete[] data;
    EXPECT_EQ(entry, merged);
}

// Every panel and wizard page that the application creates finds its frame, and floating
// panels find their close button and drag handle.
TEST(DescriptionCheck, EveryPanelOfTheApplicationHasItsFrame) {
    std::string merged;
    ASSERT_TRUE(BuildDescription(ShippedSources(), nullptr, &merged).empty());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(merged.c_str()));
    std::map<int, pugi::xml_node> frames;
    std::set<int> children;
    for (pugi::xml_node f : doc.child("quentaHD").children("Interface")) {
        frames[f.attribute("ID").as_int()] = f;
        for (pugi::xml_node c : f.children())
            children.insert(c.attribute("ID").as_int());
    }
    const int docked[] = {0x800,  0x1000, 0x2000, 0x18000, 0x3000,  0x4000, 0x8000,
                          0x9000, 0x7000, 0x5000, 0x19000, 0x1E000, 0x1B000};
    for (int id : docked)
        EXPECT_TRUE(frames.count(id)) << std::hex << id;
    // Floating panels: base, close button (0 for none), drag handle.
    const int floating[][3] = {
        {0xA000, 0xA001, 0xA002},    {0x13000, 0x13001, 0x13002}, {0x12000, 0x12001, 0x12002},
        {0xB000, 0xB001, 0xBFFF},    {0xE000, 0xE001, 0xE002},    {0x16000, 0x16001, 0x16002},
        {0x10000, 0x10002, 0x10003}, {0xC000, 0xC00A, 0xC00B},    {0x11000, 0, 0},
        {0x30000, 0x30011, 0x30013}, {0x1C000, 0x1C01B, 0},       {0xD000, 0, 0xD001},
        {0x14000, 0x14002, 0x14003}, {0x15000, 0x15003, 0x15004}, {0x1F000, 0x1F002, 0x1F003},
        {0x17000, 0x17001, 0x17002}, {0x1D000, 0x1D001, 0x1D002},
    };
    for (const auto& f : floating) {
        ASSERT_TRUE(frames.count(f[0])) << std::hex << f[0];
        EXPECT_FALSE(frames[f[0]].attribute("Visible").as_bool(true)) << std::hex << f[0];
        for (int i : {1, 2}) {
            if (f[i]) {
                EXPECT_TRUE(children.count(f[i])) << std::hex << f[i];
            }
        }
    }
    const int pages[] = {0x20100, 0x20200, 0x20300, 0x26000, 0x20500, 0x20600, 0x20700, 0x20800, 0x20900,
                         0x20A00, 0x20F00, 0x21000, 0x22000, 0x23000, 0x24000, 0x2B000, 0x27000, 0x28000,
                         0x20C00, 0x20D00, 0x20E00, 0x29000, 0x29100, 0x29200, 0x2A000};
    for (int id : pages)
        EXPECT_TRUE(frames.count(id)) << std::hex << id;
    // The main window's background comes first, so every panel lies above it.
    EXPECT_EQ(doc.child("quentaHD").child("Interface").attribute("Name").as_string(),
              std::string("MainBackground"));
}

TEST(DescriptionCheck, FixturesShowDuplicateIdMissingImageAndEmptyRange) {
    EXPECT_TRUE(CheckFixture("check_good.xml").empty()) << CheckFixture("check_good.xml").front();
    struct Case {
        const char* fixture;
        const char* problem;
    } cases[] = {
        {"check_duplicate_id.xml", "check_duplicate_id.xml:6: ID 101: ID 101 is used twice"},
        {"check_missing_image.xml", "check_missing_image.xml:6: ID 102: FileName "
                                    "\"\\Image\\no_such_button.png\" is not in the image pack"},
        {"check_empty_range.xml",
         "check_empty_range.xml:5: ID 101: slider has an empty range (MinValue equals MaxValue)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems = CheckFixture(c.fixture);
        ASSERT_EQ(problems.size(), 1u) << c.fixture;
        EXPECT_EQ(problems[0], c.problem);
    }
}

// One frame holding the given element; the frame and its background are valid.
std::vector<std::string> CheckElement(const std::string& element,
                                      const ImageTable* images = &FixtureImages()) {
    std::string doc =
        "<quentaHD Size=\"1020,600\">\n<Interface ID=\"1\" FileName=\"\\Image\\bg.png\" lPxPos=\"0\" "
        "tPxPos=\"0\" rPxPos=\"200\" bPxPos=\"100\">\n" +
        element + "\n</Interface>\n</quentaHD>\n";
    return BuildDescription({{"t.xml", doc}}, images, nullptr);
}

TEST(DescriptionCheck, CatchesWhatTheReaderWouldSkipOrCannotUse) {
    struct Case {
        const char* element;
        const char* problem; // the text after "t.xml:3: "
    } cases[] = {
        {"<multistate ID=\"0x20\"/>", "ID 0x20: ID \"0x20\" is not a decimal number from 0 to 2147483647"},
        {"<multistate ID=\"-4\"/>", "ID -4: ID \"-4\" is not a decimal number from 0 to 2147483647"},
        {"<multistate/>", "<multistate> has no ID; the reader drops it and everything in it"},
        {"<button ID=\"7\"/>",
         "ID 7: <button> is not an element name; the reader drops it and everything in it"},
        {"<multistate ID=\"7\" FileName=\"Image\\button.png\"/>",
         "ID 7: FileName \"Image\\button.png\" is not of the form \\Image\\<file>"},
        {"<multistate ID=\"7\" FileName=\"\\Image\\button.png\" NState=\"3\"/>",
         "ID 7: FileName is 256 pixels wide, which does not split into 3 states"},
        {"<multistate ID=\"7\" NState=\"4\" InitState=\"4\"/>", "ID 7: InitState must be below NState"},
        {"<multistate ID=\"7\" lPxPos=\"10\" rPxPos=\"5\"/>",
         "ID 7: rPxPos and bPxPos must not lie left of lPxPos or above tPxPos"},
        {"<knob ID=\"7\" MinValue=\"1\" MaxValue=\"1\" AngleRange=\"0,270\" SlotArea=\"0,0,9,9\" "
         "FileNameCursor=\"\\Image\\cursor.png\"/>",
         "ID 7: knob has an empty range (MinValue equals MaxValue)"},
        {"<knob ID=\"7\" AngleRange=\"0,270\" SlotArea=\"0,0,9,9\"/>", "ID 7: knob needs FileNameCursor"},
        {"<knob ID=\"7\" SlotArea=\"0,0,9,9\" FileNameCursor=\"\\Image\\cursor.png\"/>",
         "ID 7: knob needs AngleRange start,end of two different angles"},
        {"<slider ID=\"7\" Step=\"0\" SlotArea=\"0,0,9,90\"/>",
         "ID 7: slider has a Step that is not above 0"},
        {"<slider ID=\"7\"/>", "ID 7: slider needs SlotArea left,top,right,bottom with an area"},
        {"<layout ID=\"7\" Rect=\"0,0,0,20\"/>",
         "ID 7: layout needs Rect left,top,right,bottom with an area"},
        {"<Chart ID=\"7\"/>", "ID 7: chart needs RangeXY xmin,xmax,ymin,ymax with two non-empty ranges"},
        {"<ctrlpoints ID=\"7\" RangeXY=\"1,4,3,3\"/>",
         "ID 7: control-point view needs RangeXY xmin,xmax,ymin,ymax with two non-empty ranges"},
        {"<MixerBlock ID=\"7\" NumBlock=\"0\"/>", "ID 7: mixer block needs NumBlock of 1 or more"},
        {"<prgbar ID=\"7\" MaxValue=\"0\"/>",
         "ID 7: progress bar has an empty range (MinValue equals MaxValue)"},
        {"<grid ID=\"7\" NRow=\"0\"/>", "ID 7: grid needs NRow of 1 or more"},
        {"<TreeView ID=\"7\" FileNameList=\"\\Image\\icons.png;\\Image\\gone.png\"/>",
         "ID 7: FileNameList \"\\Image\\gone.png\" is not in the image pack"},
        {"<Interface ID=\"7\"/>", "ID 7: a frame inside an element; frames belong directly below quentaHD"},
        {"<multistate ID=\"1\"/>", "ID 1: ID 1 is used twice"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems = CheckElement(c.element);
        ASSERT_EQ(problems.size(), 1u) << c.element << ": " << problems.back();
        EXPECT_EQ(problems[0], std::string("t.xml:3: ") + c.problem);
    }
    // Without an image pack only the form of the names is checked.
    EXPECT_TRUE(CheckElement("<multistate ID=\"7\" FileName=\"\\Image\\elsewhere.png\"/>", nullptr).empty());
}

TEST(DescriptionCheck, FramesAndTheirBackgrounds) {
    auto check = [](const std::string& doc) {
        return BuildDescription({{"f.xml", doc}}, &FixtureImages(), nullptr);
    };
    // The background must have the frame's size: the frame takes its size from it.
    std::vector<std::string> p =
        check("<quentaHD><Interface ID=\"1\" FileName=\"\\Image\\bg.png\" lPxPos=\"0\" "
              "tPxPos=\"0\" rPxPos=\"200\" bPxPos=\"120\"/></quentaHD>");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0], "f.xml:1: ID 1: background \\Image\\bg.png is 200x100, the frame 200x120");
    // Only <Interface>, exactly so written, is a frame.
    p = check("<quentaHD>\n<interface ID=\"1\"/></quentaHD>");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(
        p[0],
        "f.xml:2: ID 1: <interface> is not a frame; frames are <Interface> elements directly below quentaHD");
    p = check("<quentaHD Size=\"800\"/>");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0], "f.xml:1: Size must be width,height");
    p = check("<GUI/>");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0], "f.xml:1: the root element must be <quentaHD>");
    p = check("<quentaHD><Interface ID=\"1\"></quentaHD>");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NE(p[0].find("f.xml:1: "), std::string::npos);
    // Ids are unique across fragments too.
    p = BuildDescription(
        {{"root.xml", "<quentaHD/>"}, {"a.xml", "<Interface ID=\"5\"/>"}, {"b.xml", "<Interface ID=\"5\"/>"}},
        nullptr, nullptr);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0], "b.xml:1: ID 5: ID 5 is used twice");
}

// A frame owns the ids from its own up to the next frame's; its children lie inside its
// rectangle. Ids of a declared shared family may sit in any frame, once per frame.
TEST(DescriptionCheck, ChildrenStayInTheirFramesIdsAndRectangle) {
    auto check = [](const std::string& frames, const char* root = "<quentaHD SharedIds=\"900-909,950\"/>") {
        return BuildDescription({{"root.xml", root},
                                 {"f.xml", "<Interface ID=\"100\" lPxPos=\"40\" tPxPos=\"40\" "
                                           "rPxPos=\"240\" bPxPos=\"140\">\n" +
                                               frames + "\n</Interface>"},
                                 {"g.xml", "<Interface ID=\"200\" lPxPos=\"0\" tPxPos=\"0\" rPxPos=\"50\" "
                                           "bPxPos=\"50\">\n<multistate ID=\"901\"/>\n</Interface>"}},
                                nullptr, nullptr);
    };
    struct Case {
        const char* element;
        const char* problem; // empty: none
    } cases[] = {
        {"<multistate ID=\"199\" lPxPos=\"0\" tPxPos=\"0\" rPxPos=\"200\" bPxPos=\"100\"/>", ""},
        {"<multistate ID=\"250\"/>", "f.xml:2: ID 250: ID 250 lies outside its frame's ids 100 to 199"},
        {"<multistate ID=\"99\"/>", "f.xml:2: ID 99: ID 99 lies outside its frame's ids 100 to 199"},
        {"<multistate ID=\"101\" lPxPos=\"190\" tPxPos=\"4\" rPxPos=\"204\" bPxPos=\"20\"/>",
         "f.xml:2: ID 101: rectangle 190,4,204,20 lies outside its frame's 0,0,200,100"},
        {"<multistate ID=\"101\" lPxPos=\"-4\" tPxPos=\"4\" rPxPos=\"20\" bPxPos=\"20\"/>",
         "f.xml:2: ID 101: rectangle -4,4,20,20 lies outside its frame's 0,0,200,100"},
        {"<multistate ID=\"101\" tPxPos=\"90\" bPxPos=\"104\"/>",
         "f.xml:2: ID 101: rectangle 0,90,0,104 lies outside its frame's 0,0,200,100"},
        // Nested elements belong to the frame too; a layout places its own.
        {"<textline ID=\"101\">\n<multistate ID=\"300\"/></textline>",
         "f.xml:3: ID 300: ID 300 lies outside its frame's ids 100 to 199"},
        {"<multistate ID=\"101\" Layout=\"1\" lPxPos=\"500\" rPxPos=\"600\"/>", ""},
        // A shared id sits once in each frame that holds it.
        {"<multistate ID=\"901\"/><multistate ID=\"950\"/>", ""},
        {"<multistate ID=\"901\"/><multistate ID=\"901\"/>",
         "f.xml:2: ID 901: ID 901 is used twice in its frame"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems = check(c.element);
        if (!*c.problem) {
            EXPECT_TRUE(problems.empty()) << c.element << ": " << problems.front();
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << c.element << ": " << problems.back();
        EXPECT_EQ(problems[0], c.problem);
    }
    // Without the declaration a second holder is a duplicate, and outside its frame's range.
    std::vector<std::string> p = check("<multistate ID=\"901\"/>", "<quentaHD/>");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], "g.xml:2: ID 901: ID 901 is used twice");
    EXPECT_EQ(p[1], "f.xml:2: ID 901: ID 901 lies outside its frame's ids 100 to 199");
    p = check("<multistate ID=\"110\"/>", "<quentaHD SharedIds=\"9-x\"/>");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0], "root.xml:1: SharedIds must be decimal first-last ranges separated by commas");
}

// The frames one panel class serves name their controls alike: a name they share lies at one
// offset from each frame, or at one id when the id is shared.
TEST(DescriptionCheck, FramesOfOneClassPutSharedNamesAtOneOffset) {
    auto check = [](const std::string& b, const char* classes = "A B") {
        return BuildDescription(
            {{"root.xml", std::string("<quentaHD SharedIds=\"900-909\" FrameClasses=\"") + classes + "\"/>"},
             {"a.xml", "<Interface ID=\"100\" Name=\"A\">\n<multistate ID=\"101\" Name=\"Ok\"/>\n"
                       "<textline ID=\"102\" Name=\"Moved\"/>\n<multistate ID=\"901\" Name=\"Shared\"/>\n"
                       "</Interface>"},
             {"b.xml", "<Interface ID=\"200\" Name=\"B\">\n" + b + "\n</Interface>"},
             {"c.xml",
              "<Interface ID=\"300\" Name=\"C\">\n<textline ID=\"303\" Name=\"Moved\"/>\n</Interface>"}},
            nullptr, nullptr);
    };
    const std::string agreeing =
        "<multistate ID=\"201\" Name=\"Ok\"/>\n<textline ID=\"202\" Name=\"Moved\"/>\n"
        "<multistate ID=\"901\" Name=\"Shared\"/>\n<multistate ID=\"210\" Name=\"OwnOnly\"/>";
    struct Case {
        std::string b;
        const char* classes;
        std::vector<std::string> problems;
    } cases[] = {
        // Names only one frame has, and frames of other classes (C), are free.
        {agreeing, "A B", {}},
        {"<multistate ID=\"201\" Name=\"Ok\"/>\n<multistate ID=\"204\">\n<textline ID=\"203\" "
         "Name=\"Moved\"/>"
         "</multistate>\n<multistate ID=\"902\" Name=\"Shared\"/>",
         "A B",
         {"b.xml:4: ID 203: Moved lies at offset +0x3, in A of its class at +0x2",
          "b.xml:5: ID 902: Shared lies at offset +0x2BE, in A of its class at +0x321"}},
        {agreeing, "A B C", {"c.xml:2: ID 303: Moved lies at offset +0x3, in A of its class at +0x2"}},
        {agreeing,
         "A",
         {"root.xml:1: FrameClasses must be groups of two or more frame names separated by commas"}},
        {agreeing, "A B, D C", {"root.xml:1: FrameClasses names D, which is no frame's name"}},
        {agreeing, "A B, B C", {"root.xml:1: FrameClasses puts B in two classes"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check(c.b, c.classes), c.problems) << c.classes << "\n" << c.b;
    // Without the declaration the frames are free to differ.
    EXPECT_TRUE(
        BuildDescription({{"root.xml", "<quentaHD/>"},
                          {"a.xml", "<Interface ID=\"100\" Name=\"A\"><multistate ID=\"102\" Name=\"X\"/>"
                                    "</Interface>"},
                          {"b.xml", "<Interface ID=\"200\" Name=\"B\"><multistate ID=\"203\" Name=\"X\"/>"
                                    "</Interface>"}},
                         nullptr, nullptr)
            .empty());
}

// A view above a control that asks for presses takes the click first: unless it asks for
// presses itself (a caption that passes them on), the control is dead where it is covered.
TEST(DescriptionCheck, RefusesAPressableControlUnderOneThatAsksForNoPresses) {
    auto check = [](const std::string& children) {
        return BuildDescription({{"root.xml", "<quentaHD/>"},
                                 {"f.xml", "<Interface ID=\"100\" lPxPos=\"0\" tPxPos=\"0\" rPxPos=\"200\" "
                                           "bPxPos=\"100\">\n" +
                                               children + "\n</Interface>"}},
                                nullptr, nullptr);
    };
    const std::string button = "<multistate ID=\"102\" MousePressEvent=\"1\" lPxPos=\"10\" tPxPos=\"10\" "
                               "rPxPos=\"70\" bPxPos=\"30\"/>";
    struct Case {
        const char* above;
        const char* problem; // empty: none
    } cases[] = {
        {"<textline ID=\"101\" InitTxt=\"AUX\" lPxPos=\"10\" tPxPos=\"10\" rPxPos=\"70\" bPxPos=\"30\"/>",
         "f.xml:3: ID 102: lies under ID 101, which asks for no presses: a press on it never arrives"},
        {"<multistate ID=\"101\" lPxPos=\"0\" tPxPos=\"0\" rPxPos=\"200\" bPxPos=\"100\"/>",
         "f.xml:3: ID 102: lies under ID 101, which asks for no presses: a press on it never arrives"},
        // A caption asking for presses passes them on to its button.
        {"<textline ID=\"101\" MousePressEvent=\"1\" lPxPos=\"10\" tPxPos=\"10\" rPxPos=\"70\" "
         "bPxPos=\"30\"/>",
         ""},
        // Beside the button's middle, hidden at the start, or placed by a layout: not weighed.
        {"<textline ID=\"101\" lPxPos=\"10\" tPxPos=\"10\" rPxPos=\"30\" bPxPos=\"30\"/>", ""},
        {"<textline ID=\"101\" Visible=\"0\" lPxPos=\"10\" tPxPos=\"10\" rPxPos=\"70\" bPxPos=\"30\"/>", ""},
        {"<textline ID=\"101\" Layout=\"1\" lPxPos=\"10\" tPxPos=\"10\" rPxPos=\"70\" bPxPos=\"30\"/>", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems = check(std::string(c.above) + "\n" + button);
        if (!*c.problem) {
            EXPECT_TRUE(problems.empty()) << c.above << ": " << problems.front();
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << c.above;
        EXPECT_EQ(problems[0], c.problem);
    }
    // Below the button, a label covers nothing.
    EXPECT_TRUE(check(button + "\n<textline ID=\"101\" lPxPos=\"10\" tPxPos=\"10\" rPxPos=\"70\" "
                               "bPxPos=\"30\"/>")
                    .empty());
}

int RunTool(const std::string& args) {
    int status = std::system((std::string(QHD_GUI_TOOL) + " " + args + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DescriptionCheck, ToolFailsTheBuildOnAProblemAndWritesNothing) {
    // A folder of its own: two test runs on one machine shared a fixed name, and one's removal
    // came between the other's write and its look.
    TempFolder folder("qhd-gui-test-");
    const std::string out = folder / "merged.xml";
    std::string pack = std::string(QHD_BIN_DIR) + "/quentaHD.dat";
    EXPECT_EQ(RunTool("--images " + pack + " --out " + out + " " + Fixture("check_duplicate_id.xml")), 1);
    EXPECT_FALSE(fs::exists(out));
    // The fixture's pictures are not in the program's pack.
    EXPECT_EQ(RunTool("--images " + pack + " " + Fixture("check_good.xml")), 1);
    EXPECT_EQ(RunTool("--out " + out + " " + Fixture("check_good.xml")), 0);
    EXPECT_TRUE(fs::exists(out));
}

} // namespace

namespace {

// The docked panels that are on screen together tile the main window on the 4-pixel
// grid without overlapping; every frame lies inside the design area.
TEST(DescriptionCheck, DockedPanelsTileTheMainWindow) {
    std::string merged;
    ASSERT_TRUE(BuildDescription(ShippedSources(), nullptr, &merged).empty());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(merged.c_str()));
    struct Box {
        int id, l, t, r, b;
    };
    std::vector<Box> shown;
    for (pugi::xml_node f : doc.child("quentaHD").children("Interface")) {
        Box box{f.attribute("ID").as_int(), f.attribute("lPxPos").as_int(), f.attribute("tPxPos").as_int(),
                f.attribute("rPxPos").as_int(), f.attribute("bPxPos").as_int()};
        EXPECT_TRUE(box.l >= 0 && box.t >= 0 && box.r <= 1020 && box.b <= 600) << std::hex << box.id;
        // The background lies under everything; the crossover panel shares the centre
        // with the equaliser and is shown instead of it.
        if (f.attribute("Visible").as_bool(true) && box.id != 0x400 && box.id != 0x2000)
            shown.push_back(box);
    }
    ASSERT_EQ(shown.size(), 8u);
    for (size_t i = 0; i < shown.size(); ++i) {
        const Box& a = shown[i];
        for (int v : {a.l, a.t, a.r, a.b})
            EXPECT_EQ(v % 4, 0) << std::hex << a.id;
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const Box& b = shown[j];
            EXPECT_TRUE(a.r <= b.l || b.r <= a.l || a.b <= b.t || b.b <= a.t)
                << std::hex << a.id << " overlaps " << b.id;
        }
    }
}

// A push button shows its highlighted cell under the pointer: every pressable element on a
// plain button strip of the art (four cells, cell 3 the highlight) declares it, so no panel's
// buttons are left without a hover look.
TEST(DescriptionCheck, EveryPushButtonShowsItsHoverCell) {
    pugi::xml_document art;
    ASSERT_TRUE(art.load_file((std::string(QHD_SOURCE_DIR) + "/resources/art/10-buttons.xml").c_str()));
    std::set<std::string> plain;
    for (pugi::xml_node b : art.child("art").children("button"))
        if (!b.attribute("states") && !b.attribute("looks"))
            plain.insert(std::string("\\Image\\") + b.attribute("name").value());
    ASSERT_TRUE(plain.count("\\Image\\button_20.png"));
    std::string merged;
    ASSERT_TRUE(BuildDescription(ShippedSources(), nullptr, &merged).empty());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(merged.c_str()));
    int buttons = 0;
    for (pugi::xpath_node n : doc.select_nodes("//multistate[@MousePressEvent='1']")) {
        pugi::xml_node e = n.node();
        if (!plain.count(e.attribute("FileName").value()))
            continue;
        ++buttons;
        EXPECT_EQ(e.attribute("NState").as_int(), 4) << e.attribute("Name").value();
        EXPECT_EQ(e.attribute("HoverOffset").as_int(), 3)
            << std::hex << e.attribute("ID").as_int() << " " << e.attribute("Name").value();
    }
    EXPECT_GT(buttons, 500);
}

} // namespace
