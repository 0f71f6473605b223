/*
 * Drives the XML document class from raw bytes to typed attribute values. A document is
 * constructed over bytes or a path, loaded, queried for nodes, and a node's attributes are then
 * handed to static readers that turn text into numbers, colours, fonts, shapes and strings. The
 * first half covers encodings, malformed input, queries and scrambled blocks. The second half runs
 * the readers over one large element held by a fixture, then repeats the lookups through an index.
 * Readers that hand out arrays or lists leave them to the caller, so the tests wrap or delete
 * them.
 */
#include "base/xmldocument.h"

#include "base/utf16.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xml_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

// Has two direct Interface children, 1 and 3, and two decoys: a nested one with Id 99 and a
// lower-case one with Id 2. The name holds a character reference, so its decoding is covered as
// well.
const std::string kGui = R"(<?xml version="1.0"?>
<quentaHD Size="1024,768">
  <Interface Id="1" Name="Main caf&#233;">
    <Knob Id="10"/>
    <Interface Id="99"/>
  </Interface>
  <interface Id="2"/>
  <Interface Id="3"/>
</quentaHD>)";

// Copies the text without its terminating zero, so the parser has to go by the length it is given.
std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Callers may pass a temporary, so the tests rely on a loaded document no longer needing these
// bytes.
std::unique_ptr<XmlDocument> Loaded(const std::vector<uint8_t>& bytes) {
    auto doc = std::make_unique<XmlDocument>(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(doc->Load(), 1);
    return doc;
}

// An empty node as context stands for the document itself, under which the root element is found
// by name. EXPECT is used because ASSERT cannot return from a function that gives back a value.
XmlNode Root(const XmlDocument& doc) {
    XmlNode root;
    EXPECT_EQ(doc.SelectSingleNode(XmlNode(), u"quentaHD", &root), kXmlOk);
    return root;
}

// Missing, empty and too long values all come out as an empty string, because their results are 0
// or -1. The buffer is copied into the returned string before it goes out of scope.
std::u16string Text(const XmlAttributes& map, const char16_t* name) {
    char16_t buffer[100];
    return XmlDocument::GetAttributeText(map, name, buffer, 100) > 0 ? buffer : u"";
}

TEST(XmlDocument, ReadsUtf8AndUtf16WithByteOrderMark) {
    std::u16string text16 = Utf8ToUtf16(kGui);
    // The same document in four forms: plain UTF-8, UTF-8 after a byte order mark, and two UTF-16
    // forms. Each must give the same answers.
    std::vector<std::vector<uint8_t>> encodings = {Bytes(kGui), Bytes("\xEF\xBB\xBF" + kGui),
                                                   Utf16Bytes(text16, false), Utf16Bytes(text16, true)};
    for (size_t i = 0; i < encodings.size(); ++i) {
        auto doc = Loaded(encodings[i]);
        XmlNodeList frames;
        ASSERT_EQ(doc->SelectNodes(Root(*doc), u"Interface", &frames), kXmlOk) << i;
        ASSERT_EQ(frames.size(), 2u) << i;
        XmlAttributes first = XmlDocument::GetAttributes(frames[0]);
        EXPECT_EQ(Text(first, u"Name"), u"Main caf\u00e9") << i;
        EXPECT_EQ(XmlDocument::GetAttributeInt(XmlDocument::GetAttributes(frames[1]), u"Id", -1), 3) << i;
    }
}

TEST(XmlDocument, MalformedOrEmptyTextDoesNotLoad) {
    // Covers an empty text, an unclosed and a wrongly closed element, two roots, text without an
    // element, a declaration alone, and repeated attributes. One repetition sits two levels down,
    // so checking the root element would not be enough.
    for (const char* text : {"", "<a>", "<a></b>", "<a/><b/>", "just text", "<a x='1' x='2'/>",
                             "<a><b><c/><c y='1' y='2'/></b></a>", "<?xml?>"}) {
        std::vector<uint8_t> bytes = Bytes(text);
        XmlDocument doc(bytes.data(), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(doc.Load(), 0) << text;
    }
}

// Duplicates are found however many attributes an element has and wherever the second one is:
// the check hashes the first 64 names and compares every pair beyond them.
TEST(XmlDocument, AttributeGivenTwiceIsRefusedAmongManyAttributes) {
    auto element = [](int count, int again) {
        std::string xml = "<a";
        for (int i = 0; i < count; ++i)
            xml += " n" + std::to_string(i) + "='1'";
        // The repeated name goes last and adds one attribute, so a count of 64 makes 65. Its value
        // differs, which shows that names decide and not values.
        if (again >= 0)
            xml += " n" + std::to_string(again) + "='2'";
        return xml + "/>";
    };
    struct Case {
        int count;
        int again; // -1: no duplicate
        int32_t loads;
    };
    // The cases sit around the 64 hashed names. With 63 and 62 the repetition is itself the 64th
    // name; with 64 and 0 it is the 65th and repeats a hashed one. With 90 and 80 both lie beyond
    // the table, with 90 and 3 one lies on each side.
    for (Case c : {Case{3, -1, 1}, Case{3, 0, 0}, Case{63, 62, 0}, Case{64, -1, 1}, Case{64, 0, 0},
                   Case{90, -1, 1}, Case{90, 80, 0}, Case{90, 3, 0}}) {
        std::vector<uint8_t> bytes = Bytes(element(c.count, c.again));
        XmlDocument doc;
        EXPECT_EQ(doc.LoadBytes(bytes.data(), bytes.size()), c.loads) << c.count << " " << c.again;
    }
    XmlDocument none;
    // No bytes at all is a failed load, not an empty document.
    EXPECT_EQ(none.LoadBytes(nullptr, 0), 0);
}

TEST(XmlDocument, QueriesSelectChildElementsByExactName) {
    auto doc = Loaded(Bytes(kGui));
    XmlNode root = Root(*doc);
    XmlNodeList nodes;
    ASSERT_EQ(doc->SelectNodes(root, u"Interface", &nodes), kXmlOk);
    ASSERT_EQ(nodes.size(), 2u); // not the lower-case one, not the nested one
    EXPECT_STREQ(nodes[0].attribute("Id").value(), "1");
    EXPECT_STREQ(nodes[1].attribute("Id").value(), "3");

    XmlNode node;
    // With several matches the first in document order is taken.
    EXPECT_EQ(doc->SelectSingleNode(root, u"Interface", &node), kXmlOk);
    EXPECT_STREQ(node.attribute("Id").value(), "1");
    // No match is kXmlFalse rather than an error, and the node from the query before is cleared.
    EXPECT_EQ(doc->SelectSingleNode(root, u"Missing", &node), kXmlFalse);
    EXPECT_FALSE(node);
    // A list query without matches is still kXmlOk and empties the list, so callers test its size.
    EXPECT_EQ(doc->SelectNodes(XmlNode(), u"Interface", &nodes), kXmlOk); // under the document
    EXPECT_TRUE(nodes.empty());
    EXPECT_EQ(doc->SelectNodes(root, u"//Interface", &nodes), kXmlOk);
    // The descendant search also reaches the nested Id 99, giving 1, 99 and 3; the lower-case
    // element stays out.
    EXPECT_EQ(nodes.size(), 3u);

    // A missing or unparsable query is kXmlFail, which keeps it apart from a query that matched
    // nothing.
    EXPECT_EQ(doc->SelectNodes(root, nullptr, &nodes), kXmlFail);
    EXPECT_EQ(doc->SelectNodes(root, u"Interface[", &nodes), kXmlFail);
    EXPECT_EQ(doc->SelectSingleNode(root, u"(((", &node), kXmlFail);
}

TEST(XmlDocument, ScrambledDocumentIsCheckedAndUnscrambledInPlace) {
    std::vector<uint8_t> block = ScrambledXml(kGui);
    // The document works in the caller's block, so the block must be writable and outlive the
    // loading.
    XmlDocument doc(block.data(), 1, static_cast<int32_t>(block.size()));
    EXPECT_EQ(doc.IsScrambled(), 1);
    ASSERT_EQ(doc.Load(), 1);
    // The value is "1024,768"; the integer reader stops at the comma.
    EXPECT_EQ(XmlDocument::GetAttributeInt(XmlDocument::GetAttributes(Root(doc)), u"Size", 0), 1024);
    // The last 8 bytes are the check and not part of the text.
    EXPECT_EQ(std::string(block.begin(), block.end() - 8), kGui);
}

TEST(XmlDocument, ScrambledDocumentFailingItsCheckStaysEmpty) {
    std::vector<uint8_t> block = ScrambledXml(kGui);
    // Changes one bit in the first of the 8 check bytes and leaves the body as it was.
    block[block.size() - 8] ^= 0x01; // the check no longer matches
    testing::internal::CaptureStderr();
    // The check runs in the constructor: its message is captured before Load is called, and a
    // failure also turns the scrambled flag off.
    XmlDocument doc(block.data(), 1, static_cast<int32_t>(block.size()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "not valid crypto-xml \n");
    EXPECT_EQ(doc.IsScrambled(), 0);
    EXPECT_EQ(doc.Load(), 0);

    // With 8 bytes there is a check but no body; with 3 not even the check is complete.
    for (size_t n : {8, 3}) { // no body: nothing is kept and the block is left alone
        std::vector<uint8_t> tiny = ScrambledXml("<a/>");
        tiny.resize(n);
        std::vector<uint8_t> before = tiny;
        XmlDocument empty(tiny.data(), 1, static_cast<int32_t>(n));
        EXPECT_EQ(empty.Load(), 0);
        EXPECT_EQ(tiny, before);
    }
}

TEST(XmlDocument, LoadFileReadsAnExistingFile) {
    TempFolder tmp;
    std::ofstream(tmp / "service.xml") << kGui;
    // The UTF-16 path is a temporary that is gone before LoadFile runs, so the test relies on the
    // document having its own copy.
    XmlDocument doc(Utf8ToUtf16(tmp / "service.xml").c_str());
    EXPECT_EQ(doc.LoadFile(), 1);
    EXPECT_TRUE(Root(doc));
    XmlDocument missing(Utf8ToUtf16(tmp / "none.xml").c_str());
    EXPECT_EQ(missing.LoadFile(), 0);
}

// One element carrying every value that the reader tests look at.
class AttributeReaders : public ::testing::Test {
protected:
    void SetUp() override {
        // Long has 300 characters, beyond the readers' limit of 259, while the other values probe
        // one parsing rule each.
        std::string xml = "<e Long='" + std::string(300, '7') + "' " + R"(
            t='t' T='True' one='1' f='f' F='FALSE' zero='0' yes='yes' ten='10' empty=''
            word='abc' neg=' -12x' plus='+7' big='99999999999' small='-99999999999'
            real='1.5' realExp='  -2.5e2x' realWord='abc'
            list1='1,,2' list2='1,2,' list3=',1' list4='4, 5 ,6'
            colNone='-1' colOrange='255,128,0' colFour='1,2,3,4' colOne='5'
            font5='Arial' fontOneComma='Arial,12' fontFull=' Arial , 12 , BoldItalic '
            fontExtra='Tahoma,10,italic,2' fontNoFace='   ,10,bold' fontRegular='Verdana,9,regular'
            fontItalicBold='Sans,8,ITALICBOLD' fontTrailing='Arial,12,'
            shapeNoDot='Rect' shapeNoBrackets='Rect.1,2' shapeShort='Box.[1,2]' shapeRect='Rect.[0,0,40,20]'
            shapePoly='Polygon.[0,0,40,0,40,20]' shapeEmpty='Ellipse.[]' shapeNone='None.[1,2]'
            shapeGap='rect.[1,,2]' shapeOpen='Rect.[1,2'
            ver5='1.2.3.4.5' verGap='1..2' ver2='3.14'
            four='abcd' five='abcde' Name='upper' name='lower'/>)";
        bytes_.assign(xml.begin(), xml.end());
        doc_ = std::make_unique<XmlDocument>(bytes_.data(), static_cast<int32_t>(bytes_.size()));
        // A failed ASSERT here keeps the test body from running on an empty map.
        ASSERT_EQ(doc_->Load(), 1);
        XmlNode e;
        ASSERT_EQ(doc_->SelectSingleNode(XmlNode(), u"e", &e), kXmlOk);
        map_ = XmlDocument::GetAttributes(e);
    }

    // Members are destroyed in reverse order, so the map goes before the document it points into,
    // and the document before its bytes.
    std::vector<uint8_t> bytes_;
    std::unique_ptr<XmlDocument> doc_;
    XmlAttributes map_;
};

TEST_F(AttributeReaders, BoolIntDouble) {
    struct BoolCase {
        const char16_t* name;
        int32_t expected;
    };
    // The default 5 is neither true nor false, so it shows when a value was not understood. "10"
    // reads as true, while "yes" falls back to the default just as an empty value does.
    for (BoolCase c : {BoolCase{u"t", 1},
                       {u"T", 1},
                       {u"one", 1},
                       {u"ten", 1},
                       {u"f", 0},
                       {u"F", 0},
                       {u"zero", 0},
                       {u"yes", 5},
                       {u"empty", 5},
                       {u"missing", 5},
                       {u"Long", 5}}) {
        EXPECT_EQ(XmlDocument::GetAttributeBool(map_, c.name, 5), c.expected) << Utf16ToUtf8(c.name);
    }
    struct IntCase {
        const char16_t* name;
        int32_t expected;
    };
    // Text without a number gives 0, not the default; the default is for empty, missing and
    // overlong values. Leading blanks are skipped and reading stops at the first foreign
    // character, so " -12x" gives -12. Numbers out of range are held at the int32_t limits.
    for (IntCase c : {IntCase{u"word", 0},
                      {u"empty", 42},
                      {u"missing", 42},
                      {u"neg", -12},
                      {u"plus", 7},
                      {u"big", INT32_MAX},
                      {u"small", INT32_MIN},
                      {u"Long", 42},
                      {u"ten", 10}}) {
        EXPECT_EQ(XmlDocument::GetAttributeInt(map_, c.name, 42), c.expected) << Utf16ToUtf8(c.name);
    }
    EXPECT_DOUBLE_EQ(XmlDocument::GetAttributeDouble(map_, u"real", 9), 1.5);
    // Reads -2.5 times 100 and stops at the x.
    EXPECT_DOUBLE_EQ(XmlDocument::GetAttributeDouble(map_, u"realExp", 9), -250.0);
    EXPECT_DOUBLE_EQ(XmlDocument::GetAttributeDouble(map_, u"realWord", 9), 0.0);
    EXPECT_DOUBLE_EQ(XmlDocument::GetAttributeDouble(map_, u"empty", 9), 9.0);
    // 300 digits would still fit a double, so it is the length limit that gives the default here.
    EXPECT_DOUBLE_EQ(XmlDocument::GetAttributeDouble(map_, u"Long", 9), 9.0);
    // Names match with case.
    EXPECT_EQ(Text(map_, u"Name"), u"upper");
    EXPECT_EQ(Text(map_, u"name"), u"lower");
    EXPECT_EQ(Text(map_, u"NAME"), u"");
}

TEST_F(AttributeReaders, IntListAndColour) {
    struct ListCase {
        const char16_t* name;
        std::vector<int32_t> expected;
    };
    // An empty field ends the list, so "1,,2" gives just 1 and ",1" gives nothing. A trailing
    // comma is different: "1,2," adds a final 0.
    for (const ListCase& c : {ListCase{u"list1", {1}},
                              {u"list2", {1, 2, 0}},
                              {u"list3", {}},
                              {u"list4", {4, 5, 6}},
                              {u"ten", {10}}}) {
        int32_t* numbers = nullptr;
        int32_t count = XmlDocument::GetAttributeIntList(map_, c.name, &numbers);
        // Takes over the array before the ASSERT below can leave the test.
        std::unique_ptr<int32_t[]> owned(numbers);
        ASSERT_EQ(count, static_cast<int32_t>(c.expected.size())) << Utf16ToUtf8(c.name);
        EXPECT_EQ(std::vector<int32_t>(numbers, numbers + count), c.expected) << Utf16ToUtf8(c.name);
    }
    int32_t marker = 0;
    int32_t* untouched = &marker;
    EXPECT_EQ(XmlDocument::GetAttributeIntList(map_, u"empty", &untouched), 0);
    // Without numbers the caller's pointer is not written, so it must be set beforehand.
    EXPECT_EQ(untouched, &marker);
    // A null output asks for the count alone.
    EXPECT_EQ(XmlDocument::GetAttributeIntList(map_, u"list2", nullptr), 3);

    struct ColourCase {
        const char16_t* name;
        int32_t expected;
    };
    // The first number lands in the lowest byte: "255,128,0" is 255 + 128 * 256 = 33023. A fourth
    // number is ignored, a single one is taken as it is, and a value that yields no number gives
    // the default.
    for (ColourCase c : {ColourCase{u"colNone", -1},
                         {u"colOrange", 255 + 128 * 256},
                         {u"colFour", 0x030201},
                         {u"colOne", 5},
                         {u"empty", 77},
                         {u"list3", 77},
                         {u"missing", 77}}) {
        EXPECT_EQ(XmlDocument::GetAttributeColor(map_, c.name, 77), c.expected) << Utf16ToUtf8(c.name);
    }
}

TEST_F(AttributeReaders, Font) {
    struct FontCase {
        const char16_t* name;
        const char16_t* face; // null: the zero result
        int32_t size, style, extra;
    };
    // A font needs a face, a size and a style; if one is left out or blank the whole result is
    // zero, as for "Arial,12" and "Arial,12,". Blanks around the parts are dropped and the style
    // ignores case: italic is 2, bold and italic together are 3 in either order. A fourth part
    // goes to extra.
    for (FontCase c : {FontCase{u"font5", nullptr, 0, 0, 0},
                       {u"fontOneComma", nullptr, 0, 0, 0},
                       {u"fontNoFace", nullptr, 0, 0, 0},
                       {u"fontTrailing", nullptr, 0, 0, 0},
                       {u"fontFull", u"Arial", 12, 3, 0},
                       {u"fontExtra", u"Tahoma", 10, 2, 2},
                       {u"fontRegular", u"Verdana", 9, 0, 0},
                       {u"fontItalicBold", u"Sans", 8, 3, 0},
                       {u"missing", nullptr, 0, 0, 0}}) {
        FontSpec font = XmlDocument::GetAttributeFont(map_, c.name);
        // The face is a heap array owned by the caller; holding it here frees it on every way out
        // of the loop body.
        std::unique_ptr<char16_t[]> face(font.face);
        std::string what = Utf16ToUtf8(c.name);
        if (!c.face) {
            EXPECT_EQ(font.face, nullptr) << what;
        } else {
            ASSERT_NE(font.face, nullptr) << what;
            EXPECT_EQ(std::u16string(font.face), c.face) << what;
        }
        EXPECT_EQ(font.size, c.size) << what;
        EXPECT_EQ(font.style, c.style) << what;
        EXPECT_EQ(font.extra, c.extra) << what;
    }
}

TEST_F(AttributeReaders, Shape) {
    struct ShapeCase {
        const char16_t* name;
        int32_t kind;
        std::vector<float> points;
    };
    // Without a dot, brackets or numbers the result is kind 0. The kind ignores case, and the
    // number list ends at an empty field, so "rect.[1,,2]" is a rectangle with one number. Code
    // using a shape therefore has to check how many numbers it got.
    for (const ShapeCase& c : {ShapeCase{u"shapeNoDot", 0, {}},
                               {u"shapeNoBrackets", 0, {}},
                               {u"shapeShort", 0, {}},
                               {u"shapeEmpty", 0, {}},
                               {u"shapeNone", 0, {}},
                               {u"shapeOpen", 0, {}},
                               {u"missing", 0, {}},
                               {u"shapeRect", 1, {0, 0, 40, 20}},
                               {u"shapePoly", 3, {0, 0, 40, 0, 40, 20}},
                               {u"shapeGap", 1, {1}}}) {
        HitShape shape = XmlDocument::GetAttributeShape(map_, c.name);
        // The point list is the caller's to delete, and is null for kind 0.
        std::unique_ptr<ZeBiLinkedList<float>> points(shape.points);
        std::string what = Utf16ToUtf8(c.name);
        EXPECT_EQ(shape.kind, c.kind) << what;
        if (c.kind == 0) {
            EXPECT_EQ(shape.points, nullptr) << what;
            continue;
        }
        ASSERT_NE(shape.points, nullptr) << what;
        std::vector<float> got;
        for (auto* n = shape.points->GetHead(); n; n = n->next) {
            got.push_back(n->item);
        }
        EXPECT_EQ(got, c.points) << what;
    }
}

TEST_F(AttributeReaders, PartsTextAndString) {
    int32_t parts[4] = {9, 9, 9, 9};
    // Four numbers at most are stored, so the fifth part of "1.2.3.4.5" is dropped.
    EXPECT_EQ(XmlDocument::GetAttributeParts(map_, u"ver5", parts), 4);
    EXPECT_EQ(std::vector<int32_t>(parts, parts + 4), (std::vector<int32_t>{1, 2, 3, 4}));
    // Reading stops at the empty part, and the places behind it are set to 0 rather than keeping
    // old values.
    EXPECT_EQ(XmlDocument::GetAttributeParts(map_, u"verGap", parts), 1);
    EXPECT_EQ(std::vector<int32_t>(parts, parts + 4), (std::vector<int32_t>{1, 0, 0, 0}));
    EXPECT_EQ(XmlDocument::GetAttributeParts(map_, u"ver2", parts), 2);
    // The parts are whole numbers, so "3.14" is 3 and 14, not a fraction.
    EXPECT_EQ(parts[1], 14);
    // Refilled with 9 so that the zeros below can come from nothing but the call for the missing
    // attribute.
    std::fill(parts, parts + 4, 9);
    EXPECT_EQ(XmlDocument::GetAttributeParts(map_, u"missing", parts), 0);
    EXPECT_EQ(std::vector<int32_t>(parts, parts + 4), (std::vector<int32_t>{0, 0, 0, 0}));

    char16_t buffer[5];
    EXPECT_EQ(XmlDocument::GetAttributeText(map_, u"four", buffer, 5), 4);
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    // Five characters and the terminating zero need 6 places. The result is -1 and the buffer
    // keeps its earlier text instead of a cut one.
    EXPECT_EQ(XmlDocument::GetAttributeText(map_, u"five", buffer, 5), -1);
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    // With a null buffer the call reports the length, from which a caller can size its buffer.
    EXPECT_EQ(XmlDocument::GetAttributeText(map_, u"five", nullptr, 0), 5);
    EXPECT_EQ(XmlDocument::GetAttributeText(map_, u"missing", buffer, 5), 0);
    EXPECT_EQ(XmlDocument::GetAttributeText(XmlAttributes(), u"four", buffer, 5), 0);
    EXPECT_EQ(XmlDocument::GetNodeAttributeText(map_.element, u"four", buffer, 5), 4);
    // An empty node is an error here, while the same lookup through an empty map above just gives
    // 0.
    EXPECT_EQ(XmlDocument::GetNodeAttributeText(XmlNode(), u"four", buffer, 5), kXmlFail);

    char16_t* text = nullptr;
    // This reader has no 259-character limit and returns all 300.
    EXPECT_EQ(XmlDocument::GetAttributeString(map_, u"Long", &text, nullptr), 300);
    EXPECT_EQ(std::u16string(text), std::u16string(300, u'7'));
    delete[] text;
    text = nullptr;
    // The default arrives as a heap array as well, so the caller deletes the result the same way
    // in both cases.
    EXPECT_EQ(XmlDocument::GetAttributeString(map_, u"empty", &text, u"dflt"), 4);
    EXPECT_EQ(std::u16string(text), u"dflt");
    delete[] text;
    char16_t mine[] = u"mine";
    text = mine;
    // An empty or null default leaves the pointer as it was. It still points at the local array,
    // which must not be deleted.
    EXPECT_EQ(XmlDocument::GetAttributeString(map_, u"missing", &text, u""), 0);
    EXPECT_EQ(XmlDocument::GetAttributeString(map_, u"empty", &text, nullptr), 0);
    EXPECT_EQ(text, mine);
    EXPECT_EQ(XmlDocument::GetAttributeString(map_, u"four", nullptr, nullptr), 4);
}

// An index over the element's names answers every reader as the element itself does: the
// fixture's element has more attributes than the index holds, a small one fewer.
TEST_F(AttributeReaders, IndexedLookupsReadTheSameValues) {
    std::vector<uint8_t> small = Bytes("<s ten='10' word='abc' colOrange='255,128,0' real='1.5' t='t' "
                                       "Name='upper' name='lower' empty=''/>");
    XmlDocument smallDoc;
    ASSERT_EQ(smallDoc.LoadBytes(small.data(), small.size()), 1);
    XmlNode smallElement;
    ASSERT_EQ(smallDoc.SelectSingleNode(XmlNode(), u"s", &smallElement), kXmlOk);
    for (XmlAttributes plain : {map_, XmlDocument::GetAttributes(smallElement)}) {
        // The map keeps just a pointer to the index, so the index has to outlive the copy that
        // uses it.
        const XmlAttributeIndex index(plain.element);
        XmlAttributes indexed = plain;
        indexed.index = &index;
        // Starts with names that must not be found: an absent one, one in the wrong case and one
        // outside ASCII. The element's own names follow.
        std::vector<std::u16string> names{u"missing", u"NAME", u"n\u00e4me"};
        for (pugi::xml_attribute a = plain.element.first_attribute(); a; a = a.next_attribute())
            names.push_back(Utf8ToUtf16(a.name()));
        for (const std::u16string& name : names) {
            const char16_t* n = name.c_str();
            SCOPED_TRACE(Utf16ToUtf8(name));
            // The plain lookup is the yardstick, so no expected values are listed and differing
            // defaults would show as well.
            EXPECT_EQ(Text(indexed, n), Text(plain, n));
            EXPECT_EQ(XmlDocument::GetAttributeBool(indexed, n, 5),
                      XmlDocument::GetAttributeBool(plain, n, 5));
            EXPECT_EQ(XmlDocument::GetAttributeInt(indexed, n, 42),
                      XmlDocument::GetAttributeInt(plain, n, 42));
            EXPECT_EQ(XmlDocument::GetAttributeColor(indexed, n, 7),
                      XmlDocument::GetAttributeColor(plain, n, 7));
            EXPECT_EQ(XmlDocument::GetAttributeDouble(indexed, n, 9),
                      XmlDocument::GetAttributeDouble(plain, n, 9));
        }
    }
}

// The readers' 259-character limit counts UTF-16 characters, also for values of other letters,
// whose UTF-8 form is longer.
TEST(XmlDocument, ValueLimitCountsCharactersNotBytes) {
    const std::string e = "\xC3\xA9"; // é
    auto repeat = [](const std::string& unit, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += unit;
        return out;
    };
    // Each value is a 7 followed by 258 or 259 further characters. wide259 has 259 characters in
    // 517 bytes and must still be read, giving 7 because the letters end the number; one character
    // more gives the default.
    std::vector<uint8_t> bytes =
        Bytes("<a ascii259='7" + repeat("1", 258) + "' ascii260='7" + repeat("1", 259) + "' wide259='7" +
              repeat(e, 258) + "' wide260='7" + repeat(e, 259) + "' wideShort='12" + e + "'/>");
    XmlDocument doc;
    ASSERT_EQ(doc.LoadBytes(bytes.data(), bytes.size()), 1);
    XmlNode a;
    ASSERT_EQ(doc.SelectSingleNode(XmlNode(), u"a", &a), kXmlOk);
    const XmlAttributes map = XmlDocument::GetAttributes(a);
    EXPECT_EQ(XmlDocument::GetAttributeInt(map, u"ascii259", -1), INT32_MAX);
    EXPECT_EQ(XmlDocument::GetAttributeInt(map, u"ascii260", -1), -1);
    EXPECT_EQ(XmlDocument::GetAttributeInt(map, u"wide259", -1), 7);
    EXPECT_EQ(XmlDocument::GetAttributeInt(map, u"wide260", -1), -1);
    EXPECT_EQ(XmlDocument::GetAttributeInt(map, u"wideShort", -1), 12);
}

} // namespace
