#pragma once
// XmlDocument: the program's one way of reading XML (GUI description, language packs,
// service configuration). Loads a document from memory, plain or scrambled, in UTF-8
// or UTF-16 (the byte-order mark decides; UTF-8 without one), selects elements with
// XPath queries and reads attributes through typed readers that answer a missing or
// unusable value with a defined default.
//
// A scrambled document is the scrambled text followed by an 8-byte check: the
// little-endian 64-bit sum of the plain text's bytes, put through the byte step of the
// scramble as one block. A document failing the check stays empty.

#include "base/zebilinkedlist.h"

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <vector>

// Result codes of the queries, with the values callers compare against.
inline constexpr int32_t kXmlOk = 0;
inline constexpr int32_t kXmlFalse = 1; // a single-node query matched nothing
inline constexpr int32_t kXmlFail = static_cast<int32_t>(0x80004005);

using XmlNode = pugi::xml_node;
using XmlNodeList = std::vector<pugi::xml_node>;

// Name hashes of one element's attributes, for a reader that looks up many names on the same
// element: a lookup compares hashes and only a matching name's text. Valid while the element is.
class XmlAttributeIndex {
public:
    explicit XmlAttributeIndex(const pugi::xml_node& element);
    // The first attribute of that name, as pugi::xml_node::attribute finds it.
    pugi::xml_attribute Find(const char* name) const;

private:
    static constexpr size_t kIndexed = 48;
    pugi::xml_node element_;
    uint32_t hashes_[kIndexed];
    pugi::xml_attribute attributes_[kIndexed];
    size_t count_ = 0;
    // More attributes than the index holds: lookups go to the element.
    bool whole_ = true;
};

// The attributes of one element; empty (false) when there is no element. Nodes and
// attribute maps point into their document and are valid while it lives. The index, when
// given, belongs to the same element.
struct XmlAttributes {
    pugi::xml_node element;
    const XmlAttributeIndex* index = nullptr;
    explicit operator bool() const { return !element.empty(); }
};

// A font written as "face,size,style[,extra]". face is new[] (release with delete[]),
// null when the value is unusable; style 0 regular, 1 bold, 2 italic, 3 both.
struct FontSpec {
    char16_t* face = nullptr;
    int32_t size = 0;
    int32_t style = 0;
    int32_t extra = 0;
};

// A hit shape written as "Kind.[n,n,...]": kind 0 none, 1 rectangles, 2 ellipse,
// 3 polygon; points in written order, owned by the caller; null when kind is 0.
struct HitShape {
    int32_t kind = 0;
    ZeBiLinkedList<float>* points = nullptr;
};

class XmlDocument {
public:
    // Keeps a copy of size bytes of text. With scrambled set, data is checked and
    // unscrambled in place first (a block shorter than 9 bytes is left untouched) and
    // only a text that passes the check is kept.
    XmlDocument(uint8_t* data, int32_t scrambled, int32_t size);
    // Plain text only.
    XmlDocument(const uint8_t* data, int32_t size);
    // For LoadFile.
    explicit XmlDocument(const char16_t* path);
    // For LoadBytes.
    XmlDocument() = default;

    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Parses the kept text; 1 when it is well-formed XML with one root element.
    int32_t Load();
    // Loads the file given to the constructor; 1 on success.
    int32_t LoadFile();
    // Parses plain text held by the caller, as Load does, without keeping a copy of it.
    int32_t LoadBytes(const uint8_t* data, size_t size);

    // 1 when the text came scrambled and passed its check.
    int32_t IsScrambled() const { return scrambled_; }

    // Run an XPath query under node (under the document when node is empty). A plain
    // element name selects the child elements of that name. kXmlFail without a query
    // text or for a query that is not valid XPath.
    int32_t SelectNodes(const XmlNode& node, const char16_t* query, XmlNodeList* out) const;
    int32_t SelectSingleNode(const XmlNode& node, const char16_t* query, XmlNode* out) const;

    static XmlAttributes GetAttributes(const XmlNode& node);
    // The attribute of that exact name; empty without map, name or attribute.
    static pugi::xml_attribute FindAttribute(const XmlAttributes& map, const char16_t* name);

    // Attribute names match exactly, case included. The readers of booleans, integers,
    // reals, lists, colours and parts read values of at most 259 characters; longer
    // ones count as missing. Text, font and shape readers take the value whole.

    // Copies the value (at most length - 1 characters and a terminator) and returns the
    // characters copied, -1 when the value was cut. With no buffer or length <= 0 only
    // returns the value's length. 0 without map or attribute.
    static int32_t GetAttributeText(const XmlAttributes& map, const char16_t* name, char16_t* buffer,
                                    int32_t length);
    // A non-empty value, else a non-empty default, as a new[] copy in *out; returns its
    // length, or 0 leaving *out alone. With out null, only the length.
    static int32_t GetAttributeString(const XmlAttributes& map, const char16_t* name, char16_t** out,
                                      const char16_t* defaultText);
    // First character t/T/1 gives 1, f/F/0 gives 0, anything else the default.
    static int32_t GetAttributeBool(const XmlAttributes& map, const char16_t* name, int32_t defaultValue);
    // Decimal with optional sign after blanks, up to the first other character; no
    // digits read 0. The default only for an empty or missing value.
    static int32_t GetAttributeInt(const XmlAttributes& map, const char16_t* name, int32_t defaultValue);
    static double GetAttributeDouble(const XmlAttributes& map, const char16_t* name, double defaultValue);
    // Comma-separated integers up to the first empty field (a trailing comma adds a 0).
    // *out gets a new[] array (release with delete[]) when the count is above 0.
    static int32_t GetAttributeIntList(const XmlAttributes& map, const char16_t* name, int32_t** out);
    // "r,g,b" as r | g << 8 | b << 16, unmasked; the default when no number is given.
    static int32_t GetAttributeColor(const XmlAttributes& map, const char16_t* name, int32_t defaultValue);
    static FontSpec GetAttributeFont(const XmlAttributes& map, const char16_t* name);
    static HitShape GetAttributeShape(const XmlAttributes& map, const char16_t* name);
    // Up to four point-separated integers ("1.2.3.4") into parts (always cleared first);
    // returns how many were given.
    static int32_t GetAttributeParts(const XmlAttributes& map, const char16_t* name, int32_t parts[4]);
    // GetAttributeText on the node's attributes; kXmlFail without node or buffer.
    static int32_t GetNodeAttributeText(const XmlNode& node, const char16_t* name, char16_t* buffer,
                                        int32_t length);

private:
    bool Parse(const uint8_t* data, size_t size);
    bool Query(const XmlNode& node, const char16_t* query, XmlNodeList* found) const;

    pugi::xml_document document_;
    std::u16string path_;
    int32_t scrambled_ = 0;
    std::vector<uint8_t> text_;
    bool hasText_ = false;
};
