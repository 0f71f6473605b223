/*
 * Loads XML from memory or a file into a pugixml tree and reads typed values from its attributes.
 * The constructors only keep the text or the path; Load, LoadBytes and LoadFile do the parsing,
 * all through Parse, which also refuses documents that pugixml accepts but that are not
 * well-formed. Queries then yield nodes, GetAttributes turns a node into an attribute map, and the
 * typed readers look names up through FindAttribute. Nodes, maps and indexes point into the tree,
 * so they are valid only until the next parse or the document's end.
 */
#include "base/xmldocument.h"

#include "base/scramble.h"
#include "base/utf16.h"
#include "base/utilities.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <memory>
#include <optional>

namespace {

// Counts the terminator's place too, so the longest value a buffered reader accepts is 259
// characters.
constexpr int32_t kBufferedChars = 260;
// Length of the checksum that follows the body of a scrambled document.
constexpr size_t kCheckBytes = 8;

bool IsBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The attribute's value, or nothing when there is no map, name or attribute.
std::optional<std::u16string> Value(const XmlAttributes& map, const char16_t* name) {
    pugi::xml_attribute attribute = XmlDocument::FindAttribute(map, name);
    if (!attribute) {
        return std::nullopt;
    }
    return Utf8ToUtf16(attribute.value());
}

// A value as the buffered readers see it, held in buffer: missing when empty or over 259
// characters. A description reads tens of thousands of these at start-up: plain ASCII values
// are widened in place instead of going through a string of their own.
class BufferedValue {
public:
    // Fills the buffer while the characters are ASCII and starts over through a UTF-16 string at
    // the first one that is not, or at the 260th. The limit is in UTF-16 units, not bytes: 150
    // two-byte characters take 300 bytes and still fit. A value that is too long leaves the length
    // at 0 and so reads as missing, never as cut.
    BufferedValue(const XmlAttributes& map, const char16_t* name) {
        pugi::xml_attribute attribute = XmlDocument::FindAttribute(map, name);
        if (!attribute) {
            return;
        }
        const char* text = attribute.value();
        size_t n = 0;
        for (; text[n] != 0; ++n) {
            if (static_cast<unsigned char>(text[n]) >= 0x80 || n + 1 >= kBufferedChars) {
                // Other characters, or a long value: its length is counted in UTF-16.
                std::u16string wide = Utf8ToUtf16(text);
                if (!wide.empty() && wide.size() <= static_cast<size_t>(kBufferedChars - 1)) {
                    std::char_traits<char16_t>::copy(buffer_, wide.data(), wide.size());
                    length_ = wide.size();
                }
                return;
            }
            buffer_[n] = static_cast<char16_t>(text[n]);
        }
        length_ = n;
    }
    explicit operator bool() const { return length_ > 0; }
    // The view points into this object and has no terminator; it must not outlive the object.
    std::u16string_view operator*() const { return {buffer_, length_}; }

private:
    char16_t buffer_[kBufferedChars];
    size_t length_ = 0;
};

// The C library's integer conversion, saturating on overflow.
int32_t ToInt(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // The cap lies one above INT32_MAX so that "-2147483648" is still reached exactly. Capping
        // after each digit also keeps the next multiplication far inside 64 bits, however long the
        // number is.
        if (value > int64_t{INT32_MAX} + 1) {
            value = int64_t{INT32_MAX} + 1;
        }
    }
    value = negative ? -value : value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The C library's real conversion, in the "C" locale whatever the process's locale.
double ToDouble(std::u16string_view text) {
    // Created on first use and kept for the life of the process. With the process's own locale,
    // one that writes a decimal comma would read "0.5" as 0.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    std::string ascii;
    // Stops at the first character outside ASCII, as no number continues past it.
    for (size_t i = 0; i < text.size() && text[i] != 0 && text[i] < 0x80; ++i) {
        ascii += static_cast<char>(text[i]);
    }
    return cLocale ? strtod_l(ascii.c_str(), nullptr, cLocale) : std::strtod(ascii.c_str(), nullptr);
}

// Fields of a separated list up to the first empty one; the field after the last
// separator counts even when empty.
std::vector<std::u16string_view> Fields(std::u16string_view text, char16_t separator) {
    std::vector<std::u16string_view> fields;
    size_t p = 0;
    for (;;) {
        size_t c = text.find(separator, p);
        if (c == p) {
            break;
        }
        if (c == std::u16string_view::npos) {
            fields.push_back(text.substr(p));
            break;
        }
        fields.push_back(text.substr(p, c - p));
        p = c + 1;
    }
    return fields;
}

std::u16string_view TrimSpaces(std::u16string_view s) {
    while (!s.empty() && s.front() == u' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == u' ') {
        s.remove_suffix(1);
    }
    return s;
}

// Equal names hash equally, so only names of equal hashes need comparing.
uint32_t NameHash(const char* name) {
    uint32_t hash = 2166136261u;
    for (; *name != 0; ++name) {
        hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
    }
    return hash;
}

// The parser lets an element carry the same attribute twice; well-formed XML does not.
bool HasDuplicateAttribute(const pugi::xml_node& element) {
    // Up to 64 attributes are compared by hash in arrays on the stack, without an allocation.
    constexpr size_t kHashed = 64;
    const char* names[kHashed];
    uint32_t hashes[kHashed];
    size_t count = 0;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        // Reached at the 65th attribute. The full comparison starts again from the first one, so
        // nothing depends on how far the arrays got.
        if (count == kHashed) {
            // Rare: every pair compared.
            for (pugi::xml_attribute x = element.first_attribute(); x; x = x.next_attribute()) {
                for (pugi::xml_attribute y = x.next_attribute(); y; y = y.next_attribute()) {
                    if (std::strcmp(x.name(), y.name()) == 0) {
                        return true;
                    }
                }
            }
            return false;
        }
        const char* name = a.name();
        const uint32_t hash = NameHash(name);
        for (size_t i = 0; i < count; ++i) {
            // Different names can share a hash, so a match must be confirmed on the names
            // themselves.
            if (hashes[i] == hash && std::strcmp(names[i], name) == 0) {
                return true;
            }
        }
        names[count] = name;
        hashes[count++] = hash;
    }
    return false;
}

// Walks the tree without recursion, so deep nesting cannot exhaust the stack.
bool AnyDuplicateAttribute(const pugi::xml_node& root) {
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_element && HasDuplicateAttribute(node)) {
            return true;
        }
        // Children come before siblings; the climb below starts only from a node without children.
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs until some ancestor has a next sibling. Reaching the root instead means that the
        // whole tree was visited.
        while (node && !node.next_sibling() && node != root) {
            node = node.parent();
        }
        if (!node || node == root) {
            break;
        }
        node = node.next_sibling();
    }
    return false;
}

uint64_t ReadU64(const uint8_t* p) {
    uint64_t v = 0;
    // Byte 7 goes in first and ends up highest, so the bytes are read as little-endian on any
    // machine.
    for (int i = 7; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}

} // namespace

// Scrambled data is a body followed by an 8-byte checksum. It is unscrambled in place, so the
// caller's buffer is changed even when the checksum then fails. In that case, as with null or too
// short data, no text is kept and Load returns 0.
XmlDocument::XmlDocument(uint8_t* data, int32_t scrambled, int32_t size) {
    if (!data || size <= 0) {
        return;
    }
    auto n = static_cast<size_t>(size);
    if (!scrambled) {
        text_.assign(data, data + n);
        hasText_ = true;
        return;
    }
    // Nothing but a checksum, or less: there is no body to read.
    if (n <= kCheckBytes) {
        return;
    }
    size_t bodyLength = n - kCheckBytes;
    uint8_t check[kCheckBytes];
    std::memcpy(check, data + bodyLength, kCheckBytes);
    // Body and checksum are undone separately, each from its own start. The bit step applies to
    // the body alone, and the sum is taken only after both steps, since it covers the plain bytes.
    UnscrambleBytes(data, bodyLength);
    UnscrambleBytes(check, kCheckBytes);
    UnscrambleBits(data, bodyLength);
    uint64_t sum = 0;
    for (size_t i = 0; i < bodyLength; ++i) {
        sum += data[i];
    }
    // The checksum is the plain sum of the body's bytes: a body of 1, 2, 3 needs a stored 6.
    if (sum != ReadU64(check)) {
        std::fputs("not valid crypto-xml \n", stderr);
        return;
    }
    text_.assign(data, data + bodyLength);
    hasText_ = true;
    scrambled_ = 1;
}

XmlDocument::XmlDocument(const uint8_t* data, int32_t size) {
    if (data && size > 0) {
        text_.assign(data, data + size);
        hasText_ = true;
    }
}

// Nothing is read here; a null path becomes an empty one, which LoadFile refuses.
XmlDocument::XmlDocument(const char16_t* path) : path_(path ? path : u"") {}

// Replaces the current tree. A refused document leaves an empty tree, not the previous one.
// pugixml works on its own copy of the bytes, so the caller may free them afterwards.
bool XmlDocument::Parse(const uint8_t* data, size_t size) {
    pugi::xml_parse_result result =
        document_.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto);
    if (!result) {
        document_.reset();
        return false;
    }
    // One root element, as a well-formed document has; the parser alone accepts several.
    int elements = 0;
    for (pugi::xml_node child : document_.children()) {
        // Only elements are counted, so other nodes beside the root element do not cause a
        // refusal.
        elements += child.type() == pugi::node_element;
    }
    if (elements != 1 || AnyDuplicateAttribute(document_)) {
        document_.reset();
        return false;
    }
    return true;
}

// The text is kept after parsing, so a later call builds the tree anew from the same bytes.
int32_t XmlDocument::Load() {
    if (!hasText_ || text_.empty()) {
        return 0;
    }
    return Parse(text_.data(), text_.size()) ? 1 : 0;
}

// Parses the caller's bytes without storing them; a later Load still uses the text given at
// construction.
int32_t XmlDocument::LoadBytes(const uint8_t* data, size_t size) {
    if (!data || size == 0) {
        return 0;
    }
    return Parse(data, size) ? 1 : 0;
}

int32_t XmlDocument::LoadFile() {
    if (path_.empty() || !FileExists(path_.c_str())) {
        return 0;
    }
    uint8_t* raw = nullptr;
    int64_t length = ReadWholeFile(path_.c_str(), &raw);
    // Takes ownership at once, so the buffer is released on every return; raw stays null when
    // nothing was read.
    std::unique_ptr<uint8_t[]> data(raw);
    if (length <= 0) {
        return 0;
    }
    return Parse(data.get(), static_cast<size_t>(length)) ? 1 : 0;
}

// Runs the query from the given node, or from the document when the node is null. The list is
// cleared only after the query has been evaluated, so an invalid one leaves the caller's list
// untouched.
bool XmlDocument::Query(const XmlNode& node, const char16_t* query, XmlNodeList* found) const {
    pugi::xml_node start = node ? node : static_cast<pugi::xml_node>(document_);
    try {
        pugi::xpath_query compiled(Utf16ToUtf8(query).c_str());
        pugi::xpath_node_set nodes = compiled.evaluate_node_set(start);
        // XPath results come in no promised order. Sorting puts them in document order, which
        // makes SelectSingleNode's front() the first match in the text.
        nodes.sort();
        found->clear();
        for (const pugi::xpath_node& n : nodes) {
            // A query may also select attributes; those results carry no node and are left out.
            if (n.node()) {
                found->push_back(n.node());
            }
        }
    } catch (const pugi::xpath_exception&) {
        return false; // not valid XPath, or not a selection of nodes
    }
    return true;
}

int32_t XmlDocument::SelectNodes(const XmlNode& node, const char16_t* query, XmlNodeList* out) const {
    if (!query || !out) {
        return kXmlFail;
    }
    return Query(node, query, out) ? kXmlOk : kXmlFail;
}

// Tells a bad query from an empty result: kXmlFail leaves *out alone, while kXmlFalse sets it to a
// null node.
int32_t XmlDocument::SelectSingleNode(const XmlNode& node, const char16_t* query, XmlNode* out) const {
    XmlNodeList found;
    if (!query || !out || !Query(node, query, &found)) {
        return kXmlFail;
    }
    *out = found.empty() ? XmlNode() : found.front();
    return found.empty() ? kXmlFalse : kXmlOk;
}

XmlAttributes XmlDocument::GetAttributes(const XmlNode& node) {
    // Only elements carry attributes; any other node gives a map around a null node.
    return XmlAttributes{node.type() == pugi::node_element ? node : pugi::xml_node()};
}

// Hashes the names once so that repeated lookups on one element need not compare strings along its
// attribute list. It is a snapshot: attributes added to the element later are not in it.
XmlAttributeIndex::XmlAttributeIndex(const pugi::xml_node& element) : element_(element) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        if (count_ == kIndexed) {
            // More attributes than the arrays hold: returning here skips the line that clears
            // whole_, the flag that sends Find to the element itself.
            return;
        }
        hashes_[count_] = NameHash(a.name());
        attributes_[count_++] = a;
    }
    // Reached only when all attributes fitted, so a name absent from the arrays is absent from the
    // element.
    whole_ = false;
}

pugi::xml_attribute XmlAttributeIndex::Find(const char* name) const {
    if (whole_) {
        return element_.attribute(name);
    }
    const uint32_t hash = NameHash(name);
    for (size_t i = 0; i < count_; ++i) {
        if (hashes_[i] == hash && std::strcmp(attributes_[i].name(), name) == 0) {
            return attributes_[i];
        }
    }
    return {};
}

pugi::xml_attribute XmlDocument::FindAttribute(const XmlAttributes& map, const char16_t* name) {
    if (!map || !name) {
        return {};
    }
    // Names are ASCII words: looked up without a converted copy.
    char ascii[64];
    size_t n = 0;
    for (; name[n] != 0; ++n) {
        // Names of up to 63 ASCII characters fit the buffer with their terminator; longer or other
        // names take the slower way through a UTF-8 string, with the same result.
        if (name[n] >= 0x80 || n + 1 >= sizeof ascii) {
            const std::string utf8 = Utf16ToUtf8(name);
            return map.index ? map.index->Find(utf8.c_str()) : map.element.attribute(utf8.c_str());
        }
        ascii[n] = static_cast<char>(name[n]);
    }
    ascii[n] = 0;
    return map.index ? map.index->Find(ascii) : map.element.attribute(ascii);
}

// Returns the number of characters copied, or -1 when the value was cut: "Gain" with length 3
// stores "Ga" and gives -1, with length 5 it gives 4. Without a buffer the result is the full
// length, terminator not counted. A missing attribute gives 0 and leaves the buffer as it was,
// whereas an empty one stores an empty text.
int32_t XmlDocument::GetAttributeText(const XmlAttributes& map, const char16_t* name, char16_t* buffer,
                                      int32_t length) {
    std::optional<std::u16string> value = Value(map, name);
    if (!value) {
        return 0;
    }
    auto size = static_cast<int32_t>(std::min<size_t>(value->size(), INT32_MAX));
    if (!buffer || length <= 0) {
        return size;
    }
    int32_t copied = std::min(size, length - 1);
    std::char_traits<char16_t>::copy(buffer, value->data(), static_cast<size_t>(copied));
    buffer[copied] = 0;
    return copied < size ? -1 : copied;
}

// An empty attribute counts as missing and falls back to the default. *out receives a new[] copy
// for the caller to release with delete[]; it is left untouched when the result is 0. A null out
// only asks for the length.
int32_t XmlDocument::GetAttributeString(const XmlAttributes& map, const char16_t* name, char16_t** out,
                                        const char16_t* defaultText) {
    std::optional<std::u16string> value = Value(map, name);
    std::u16string chosen;
    if (value && !value->empty()) {
        chosen = *value;
    } else if (defaultText && defaultText[0]) {
        chosen = defaultText;
    } else {
        return 0;
    }
    if (out) {
        *out = U16HeapCopy(chosen);
    }
    return static_cast<int32_t>(chosen.size());
}

int32_t XmlDocument::GetAttributeBool(const XmlAttributes& map, const char16_t* name, int32_t defaultValue) {
    BufferedValue value(map, name);
    if (!value) {
        return defaultValue;
    }
    // The first character alone decides, so "true", "T" and "10" all give 1, while "yes" or a
    // leading space gives the default.
    switch ((*value)[0]) {
    case u't':
    case u'T':
    case u'1':
        return 1;
    case u'f':
    case u'F':
    case u'0':
        return 0;
    default:
        return defaultValue;
    }
}

// The default stands in for a missing, empty or overlong value only; a text that is no number
// gives 0.
int32_t XmlDocument::GetAttributeInt(const XmlAttributes& map, const char16_t* name, int32_t defaultValue) {
    BufferedValue value(map, name);
    return value ? ToInt(*value) : defaultValue;
}

double XmlDocument::GetAttributeDouble(const XmlAttributes& map, const char16_t* name, double defaultValue) {
    BufferedValue value(map, name);
    return value ? ToDouble(*value) : defaultValue;
}

// Returns the count and, through out, a new[] array for the caller to release. A missing value
// returns before *out is cleared, so the caller must set the pointer to null itself. A null out
// only counts the fields.
int32_t XmlDocument::GetAttributeIntList(const XmlAttributes& map, const char16_t* name, int32_t** out) {
    BufferedValue value(map, name);
    if (!value) {
        return 0;
    }
    if (out) {
        *out = nullptr;
    }
    std::vector<std::u16string_view> fields = Fields(*value, u',');
    auto count = static_cast<int32_t>(fields.size());
    // A value that begins with a comma has no fields, and *out then stays null.
    if (count == 0 || !out) {
        return count;
    }
    auto* numbers = new int32_t[fields.size()];
    for (size_t i = 0; i < fields.size(); ++i) {
        numbers[i] = ToInt(fields[i]);
    }
    *out = numbers;
    return count;
}

int32_t XmlDocument::GetAttributeColor(const XmlAttributes& map, const char16_t* name, int32_t defaultValue) {
    int32_t* numbers = nullptr;
    int32_t count = GetAttributeIntList(map, name, &numbers);
    // Takes over the array from GetAttributeIntList; numbers stays null when the attribute is
    // missing.
    std::unique_ptr<int32_t[]> owned(numbers);
    if (count <= 0) {
        return defaultValue;
    }
    // The first number fills the low byte: "255,128,0" gives 0x0080FF. Numbers are not cut to 8
    // bits, so a single one can hold a whole packed color. Those after the third are ignored.
    uint32_t color = static_cast<uint32_t>(numbers[0]);
    if (count > 1) {
        color |= static_cast<uint32_t>(numbers[1]) << 8;
    }
    if (count > 2) {
        color |= static_cast<uint32_t>(numbers[2]) << 16;
    }
    return static_cast<int32_t>(color);
}

// Reads "face,size,style" with an optional fourth number, such as "Sans,12,bold,1". Every check
// comes before the face is copied, so a malformed value returns the untouched FontSpec and
// allocates nothing. On success the face is a new[] copy.
FontSpec XmlDocument::GetAttributeFont(const XmlAttributes& map, const char16_t* name) {
    FontSpec font;
    std::optional<std::u16string> value = Value(map, name);
    if (!value || value->size() <= 5) {
        return font;
    }
    std::u16string_view v = *value;
    size_t c1 = v.find(u',');
    // A comma with nothing behind it is refused as well, so "Sans,12," gives no font.
    if (c1 == std::u16string_view::npos || c1 + 1 >= v.size()) {
        return font;
    }
    size_t c2 = v.find(u',', c1 + 1);
    if (c2 == std::u16string_view::npos || c2 + 1 >= v.size()) {
        return font;
    }
    size_t c3 = v.find(u',', c2 + 1);
    std::u16string_view face = TrimSpaces(v.substr(0, c1));
    if (face.empty()) {
        return font;
    }
    // Without a third comma the style runs to the end of the text; otherwise it ends just before
    // that comma.
    std::u16string_view style =
        TrimSpaces(v.substr(c2 + 1, c3 == std::u16string_view::npos ? c3 : c3 - c2 - 1));
    font.face = U16HeapCopy(face);
    font.size = ToInt(v.substr(c1 + 1, c2 - c1 - 1));
    // A style that matches none of these names leaves font.style at its initial value and does not
    // reject the font.
    if (U16EqualNoCase(style, u"bold")) {
        font.style = 1;
    } else if (U16EqualNoCase(style, u"italic")) {
        font.style = 2;
    } else if (U16EqualNoCase(style, u"bolditalic") || U16EqualNoCase(style, u"italicbold")) {
        font.style = 3;
    }
    font.extra = c3 == std::u16string_view::npos ? 0 : ToInt(v.substr(c3 + 1));
    return font;
}

// Reads a kind, a dot and a bracketed list, as in "rect.[0,0,40,20]", which gives kind 1 and four
// numbers. Characters between the dot and the bracket are skipped, and so is anything after the
// closing bracket.
HitShape XmlDocument::GetAttributeShape(const XmlAttributes& map, const char16_t* name) {
    HitShape shape;
    std::optional<std::u16string> value = Value(map, name);
    if (!value) {
        return shape;
    }
    std::u16string_view v = *value;
    size_t dot = v.find(u'.');
    if (dot == std::u16string_view::npos || dot <= 3) {
        return shape;
    }
    std::u16string_view kindName = v.substr(0, dot);
    int32_t kind = U16EqualNoCase(kindName, u"rect")      ? 1
                   : U16EqualNoCase(kindName, u"ellipse") ? 2
                   : U16EqualNoCase(kindName, u"polygon") ? 3
                                                          : 0;
    if (kind == 0) {
        return shape;
    }
    size_t open = v.find(u'[', dot + 1);
    size_t close = open == std::u16string_view::npos ? open : v.find(u']', open + 1);
    if (close == std::u16string_view::npos) {
        return shape;
    }
    std::u16string_view list = v.substr(open + 1, close - open - 1);
    // Fields would turn an empty list into one empty field, which would then be read as the number
    // 0.
    if (list.empty()) {
        return shape;
    }
    std::vector<std::u16string_view> fields = Fields(list, u',');
    if (fields.empty()) {
        return shape;
    }
    // Set only after all checks have passed, so a malformed value never yields a kind without
    // points.
    shape.kind = kind;
    shape.points = new ZeBiLinkedList<float>();
    for (std::u16string_view field : fields) {
        shape.points->AddTail(static_cast<float>(ToInt(field)));
    }
    return shape;
}

// Splits a dotted value into numbers: "1.2.3" gives 1, 2, 3, 0 and returns 3. Fields past the
// fourth are dropped. The array is zeroed first, so it is defined even when the attribute is
// missing.
int32_t XmlDocument::GetAttributeParts(const XmlAttributes& map, const char16_t* name, int32_t parts[4]) {
    if (parts) {
        std::fill(parts, parts + 4, 0);
    }
    BufferedValue value(map, name);
    if (!value) {
        return 0;
    }
    std::vector<std::u16string_view> fields = Fields(*value, u'.');
    auto count = static_cast<int32_t>(std::min<size_t>(fields.size(), 4));
    if (parts) {
        for (int32_t i = 0; i < count; ++i) {
            parts[i] = ToInt(fields[static_cast<size_t>(i)]);
        }
    }
    return count;
}

int32_t XmlDocument::GetNodeAttributeText(const XmlNode& node, const char16_t* name, char16_t* buffer,
                                          int32_t length) {
    XmlAttributes map = GetAttributes(node);
    // Refusing a null buffer here keeps GetAttributeText from answering with the value's length,
    // which a caller could take for characters copied.
    if (!map || !buffer) {
        return kXmlFail;
    }
    return GetAttributeText(map, name, buffer, length);
}
