/*
 * Checks a GUI description held in one or more XML sources, merges the sources into one document,
 * and reads picture sizes from an image pack for those checks. BuildDescription parses each
 * source, takes the shared id ranges and frame classes from the root of the first, and passes each
 * frame to a single Checker. The Checker tests a frame on arrival and remembers it; tests that
 * compare frames run afterwards over that list. Problems gather as text with source name and line
 * number, and the merged text is written only when there are none.
 */
#include "tools/qhd-gui/description_check.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "base/pack.h"
#include "base/scramble.h"
#include "base/utf16.h"

namespace guicheck {
namespace {

// Element names below a frame and their type codes, as the reader knows them.
const std::map<std::string, int>& ElementTypes() {
    // Keys are lower case because Element lowers a tag before looking it up. The codes select the
    // cases in TypeBlock, so a changed code must be changed there too.
    static const std::map<std::string, int> types = {
        {"interface", 1}, {"swbutton", 2},     {"multistate", 3},  {"grid", 4},      {"textline", 5},
        {"prgbar", 6},    {"motionslider", 7}, {"layout", 8},      {"toast", 9},     {"slider", 10},
        {"knob", 11},     {"list", 12},        {"line", 13},       {"chart", 15},    {"ctrlpoints", 16},
        {"combobox", 17}, {"editbox", 18},     {"mixerblock", 19}, {"treeview", 20}, {"scrollbar", 21},
    };
    return types;
}

std::string Lower(std::string text) {
    // The unsigned char parameter keeps bytes above 0x7F from reaching tolower as negative values,
    // for which its behaviour is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Comma-separated numbers; stops at the first field that is not a number.
std::vector<double> Numbers(const char* text) {
    // "10 ,20,x" gives {10, 20}: spaces before a comma are skipped and the x ends the list.
    // Callers notice a bad list only by its being too short, so they test size() before indexing.
    std::vector<double> values;
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        errno = 0;
        double v = std::strtod(p, &end);
        // strtod leaves end at p when it found no number and sets errno when the value is out of
        // range. errno is cleared on each round because strtod does not reset it.
        if (end == p || errno)
            break;
        values.push_back(v);
        while (*end == ' ')
            ++end;
        if (*end != ',')
            break;
        p = end + 1;
    }
    return values;
}

// Accepts leading spaces, one optional sign and then digits up to the end, so " +12" passes while
// "12 ", "0x12" and "" fail. Negative numbers pass as well; callers that need a range test it
// themselves.
bool IsDecimal(const std::string& text) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos)
        return false;
    if (text[i] == '+' || text[i] == '-')
        ++i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    return digits > 0 && i == text.size();
}

// Ids that several frames may each hold once: "first-last,first-last" in decimal on the root's
// SharedIds. The wizard pages share their navigation buttons and step labels this way, so one
// controller per page finds the same ids on every page.
struct IdFamily {
    // Both ends belong to the range.
    long long first, last;
};

// "100-109,200" gives {100,109} and {200,200}, an item without a dash being a range of one id. A
// negative number fails, since its sign is taken for the dash and leaves the first half empty. On
// false, the ranges read before the bad item stay in out.
bool ReadFamilies(const char* text, std::vector<IdFamily>* out) {
    std::string list = text;
    size_t start = 0;
    // The <= lets an empty text or a trailing comma produce one last empty item, which IsDecimal
    // refuses. After the final item start is size() + 1 and the loop ends.
    while (start <= list.size()) {
        size_t end = std::min(list.find(',', start), list.size());
        std::string item = list.substr(start, end - start);
        size_t dash = item.find('-');
        std::string a = item.substr(0, dash), b = dash == std::string::npos ? a : item.substr(dash + 1);
        if (!IsDecimal(a) || !IsDecimal(b))
            return false;
        IdFamily f{std::atoll(a.c_str()), std::atoll(b.c_str())};
        if (f.first < 0 || f.last < f.first || f.last > INT32_MAX)
            return false;
        out->push_back(f);
        start = end + 1;
    }
    return true;
}

// Frames that one panel class serves: "A B,C D E" on the root's FrameClasses, frame names.
// The class names its controls by one offset, so each name shared by its frames must lie at
// the same offset from each frame (or, for a shared id, at the same id).
bool ReadClasses(const char* text, std::vector<std::vector<std::string>>* out) {
    // "A B,C D E" gives {A,B} and {C,D,E}. Names split on white space, and a group of fewer than
    // two fails, as there is nothing to compare; this also refuses an empty text and a trailing
    // comma.
    std::string list = text;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = std::min(list.find(',', start), list.size());
        std::istringstream words(list.substr(start, end - start));
        std::vector<std::string> names;
        for (std::string w; words >> w;)
            names.push_back(w);
        if (names.size() < 2)
            return false;
        out->push_back(std::move(names));
        start = end + 1;
    }
    return true;
}

// Collects problems over the frames of all sources. SetFamilies must come before the first Frame,
// because Element asks Family which ids may repeat. FramesOwnTheirChildren and ClassesAgree come
// after the last Frame, because they read the complete frames_ list.
class Checker {
public:
    // The table is borrowed and must outlive the checker. Null means that no pack is at hand:
    // image names are then still checked for their form, but not for presence or size.
    Checker(const ImageTable* images) : images_(images) {}

    void SetFamilies(std::vector<IdFamily> families) { families_ = std::move(families); }

    // The source and the document behind frame must outlive the checker's later passes, since only
    // a pointer and a node handle are kept.
    void Frame(const Source& source, const pugi::xml_node& frame) {
        source_ = &source;
        // Shared ids may come back in another frame, so the record of those already met starts
        // empty for each one.
        frameIds_.clear();
        frames_.push_back({&source, frame});
        Element(frame, 1);
        PressableUncovered(frame);
    }

    // The first view in a frame's order under the pointer takes the click, whether it asks
    // for presses or not: a label or picture above a control that asks for them leaves the
    // control dead where it covers the control's middle. Only views shown from the start are
    // weighed; which hidden ones the program shows together is the panels' business.
    void PressableUncovered(const pugi::xml_node& frame) {
        struct Placed {
            pugi::xml_node node;
            double l, t, r, b;
        };
        auto pressable = [](const pugi::xml_node& n) {
            return n.attribute("MousePressEvent").as_int(0) != 0;
        };
        std::vector<Placed> above;
        // Only direct children are weighed, in document order. Those placed by a layout, without
        // lPxPos or hidden from the start are left out, both as controls and as covers.
        for (pugi::xml_node child : frame.children()) {
            if (child.type() != pugi::node_element || child.attribute("Layout").as_int(-1) != -1 ||
                !child.attribute("lPxPos") || child.attribute("Visible").as_int(1) == 0)
                continue;
            const Placed p{child, child.attribute("lPxPos").as_double(0),
                           child.attribute("tPxPos").as_double(0), child.attribute("rPxPos").as_double(0),
                           child.attribute("bPxPos").as_double(0)};
            if (pressable(child)) {
                // The middle decides: a control from 10 to 30 is tested at 20. The right and
                // bottom edges are exclusive, so a label from 0 to 20 does not cover it, but one
                // from 0 to 21 does.
                const double x = (p.l + p.r) / 2, y = (p.t + p.b) / 2;
                for (const Placed& q : above)
                    if (!pressable(q.node) && x >= q.l && x < q.r && y >= q.t && y < q.b) {
                        Problem(child, std::string("lies under ID ") + q.node.attribute("ID").value() +
                                           ", which asks for no presses: a press on it never arrives");
                        // One covering view is enough to report, so a control gets at most one
                        // such problem.
                        break;
                    }
            }
            // Added after its own test, so that a view is compared only with those earlier in the
            // order and not with itself.
            above.push_back(p);
        }
    }

    // A frame owns the ids from its own up to the next frame's id; its children must lie in
    // that range and inside its rectangle, or a panel would drive another panel's control or
    // one that can never be seen. Run once every frame is known.
    void FramesOwnTheirChildren() {
        // Frames without a decimal ID are left out of the bases and skipped below; Element has
        // already reported them.
        std::vector<long long> bases;
        for (const FrameRef& f : frames_)
            if (IsDecimal(f.node.attribute("ID").value()))
                bases.push_back(f.node.attribute("ID").as_llong());
        std::sort(bases.begin(), bases.end());
        for (const FrameRef& f : frames_) {
            // Problem counts lines in source_, and these frames may come from different sources,
            // so it has to follow the frame.
            source_ = f.source;
            if (!IsDecimal(f.node.attribute("ID").value()))
                continue;
            long long base = f.node.attribute("ID").as_llong();
            // upper_bound finds the first base strictly greater, so two frames with the same ID do
            // not give each other an empty range. With bases 1000 and 2000 the first frame owns
            // 1000 to 1999, and the last frame owns everything from 2000 up to INT32_MAX.
            auto next = std::upper_bound(bases.begin(), bases.end(), base);
            long long end = next == bases.end() ? INT32_MAX + 1LL : *next;
            // Children are measured from the frame's own corner, so only its size matters: a frame
            // from 100 to 500 allows child coordinates from 0 to 400.
            double w = f.node.attribute("rPxPos").as_double(0) - f.node.attribute("lPxPos").as_double(0);
            double h = f.node.attribute("bPxPos").as_double(0) - f.node.attribute("tPxPos").as_double(0);
            Owned(f.node, base, end, w, h);
        }
    }

    // Every name the frames of one class share lies at one offset. Run once every frame is
    // known; root is where the classes are declared.
    void ClassesAgree(const std::vector<std::vector<std::string>>& classes, const Source& rootSource,
                      const pugi::xml_node& root) {
        // The pointers into frames_ hold because no frame is added during this pass. Where two
        // frames have the same name, emplace keeps the first.
        std::map<std::string, const FrameRef*> byName;
        for (const FrameRef& f : frames_)
            byName.emplace(f.node.attribute("Name").value(), &f);
        std::set<std::string> classed;
        for (const std::vector<std::string>& names : classes) {
            const FrameRef* first = nullptr;
            std::map<std::string, pugi::xml_node> firstNamed;
            std::vector<std::pair<std::string, pugi::xml_node>> named;
            for (const std::string& name : names) {
                // Problems with the declaration itself are reported on root, so the line must be
                // counted in the root's source; the previous round may have left another one set.
                source_ = &rootSource;
                auto it = byName.find(name);
                if (it == byName.end()) {
                    Problem(root, "FrameClasses names " + name + ", which is no frame's name");
                    continue;
                }
                // The set spans all classes, so this catches a name repeated within one group as
                // well as one that is in two groups.
                if (!classed.insert(name).second) {
                    Problem(root, "FrameClasses puts " + name + " in two classes");
                    continue;
                }
                // The first usable frame of a class becomes the reference for the rest. When an
                // element name occurs twice in it, the map keeps the first occurrence.
                if (!first) {
                    first = it->second;
                    Named(first->node, &named);
                    firstNamed.insert(named.begin(), named.end());
                    continue;
                }
                // From here on problems are reported on nodes of this frame, which may lie in
                // another source than the root.
                source_ = it->second->source;
                named.clear();
                Named(it->second->node, &named);
                const long long base = first->node.attribute("ID").as_llong(),
                                here = it->second->node.attribute("ID").as_llong();
                for (const auto& [element, node] : named) {
                    auto other = firstNamed.find(element);
                    // A name that the reference frame lacks is not compared, so frames of one
                    // class may have extra controls of their own.
                    if (other == firstNamed.end())
                        continue;
                    const long long id = node.attribute("ID").as_llong(),
                                    otherId = other->second.attribute("ID").as_llong();
                    // With frames at 1000 and 2000, a control at 1005 matches one at 2005, both at
                    // offset 5; one at 2006 is reported as +0x6 against +0x5. A shared id matches
                    // by being the same number in both frames, where the offsets would differ.
                    if (id - here == otherId - base || (id == otherId && Family(id)))
                        continue;
                    Problem(node, element + " lies at offset " + Offset(id - here) + ", in " +
                                      first->node.attribute("Name").value() + " of its class at " +
                                      Offset(otherId - base));
                }
            }
        }
    }

    // source_ must be set and be the source that node was parsed from, or the name and line in the
    // message are wrong. The ID is shown as written, so a malformed one can be found by searching
    // for it.
    void Problem(const pugi::xml_node& node, const std::string& text) {
        std::string where = source_->name + ":" + std::to_string(Line(node.offset_debug())) + ": ";
        pugi::xml_attribute id = node.attribute("ID");
        if (id)
            where += "ID " + std::string(id.value()) + ": ";
        problems_.push_back(where + text);
    }

    void SetSource(const Source& source) { source_ = &source; }
    std::vector<std::string>& problems() { return problems_; }

private:
    // A node handle does not own its document, and the source is borrowed too.
    struct FrameRef {
        const Source* source;
        pugi::xml_node node;
    };

    // The named elements below a frame with a decimal ID, at any depth.
    static void Named(const pugi::xml_node& parent,
                      std::vector<std::pair<std::string, pugi::xml_node>>* out) {
        for (pugi::xml_node child : parent.children()) {
            if (child.type() != pugi::node_element)
                continue;
            if (*child.attribute("Name").value() && IsDecimal(child.attribute("ID").value()))
                out->emplace_back(child.attribute("Name").value(), child);
            // Recurses whether or not the child itself was taken, so named elements inside unnamed
            // ones are found too.
            Named(child, out);
        }
    }

    static std::string Offset(long long offset) {
        char text[32];
        // Writes the sign apart from the magnitude, because %llX prints an unsigned value: 300
        // becomes +0x12C and -16 becomes -0x10.
        std::snprintf(text, sizeof text, offset < 0 ? "-0x%llX" : "+0x%llX", offset < 0 ? -offset : offset);
        return text;
    }

    const IdFamily* Family(long long id) const {
        for (const IdFamily& f : families_)
            if (id >= f.first && id <= f.last)
                return &f;
        return nullptr;
    }

    // Every element below the frame, at any depth; elements placed by a layout have no
    // rectangle of their own to check.
    void Owned(const pugi::xml_node& parent, long long base, long long end, double w, double h) {
        for (pugi::xml_node child : parent.children()) {
            if (child.type() != pugi::node_element)
                continue;
            pugi::xml_attribute id = child.attribute("ID");
            // IDs that are missing, malformed or out of range were reported by Element, so they
            // are passed over here.
            if (id && IsDecimal(id.value()) && id.as_llong(-1) >= 0 && id.as_llong(-1) <= INT32_MAX) {
                long long v = id.as_llong();
                // A shared id may lie outside the frame's range, since several frames hold the
                // same number and it cannot lie in the range of each.
                if ((v < base || v >= end) && !Family(v))
                    Problem(child, "ID " + std::to_string(v) + " lies outside its frame's ids " +
                                       std::to_string(base) + " to " + std::to_string(end - 1));
            }
            bool placed = child.attribute("lPxPos") || child.attribute("tPxPos") ||
                          child.attribute("rPxPos") || child.attribute("bPxPos");
            // One of the four attributes is enough to count as placed, and the missing ones are
            // then taken as 0.
            if (placed && child.attribute("Layout").as_int(-1) == -1) {
                double l = child.attribute("lPxPos").as_double(0), t = child.attribute("tPxPos").as_double(0);
                double r = child.attribute("rPxPos").as_double(0), b = child.attribute("bPxPos").as_double(0);
                // Touching the edge is allowed: in a frame 400 wide a right edge of 400 passes and
                // 401 is reported.
                if (l < 0 || t < 0 || r > w || b > h)
                    Problem(child, "rectangle " + Coords(l, t, r, b) + " lies outside its frame's 0,0," +
                                       Coords(w, h));
            }
            // Nested elements are held to the same frame's ids and size, not to those of their
            // parent element.
            Owned(child, base, end, w, h);
        }
    }

    static std::string Coords(double a, double b, double c = -1, double d = -1) {
        auto n = [](double v) {
            std::ostringstream s;
            // A stream prints 12 as "12", where std::to_string would give "12.000000".
            s << v;
            return s.str();
        };
        std::string text = n(a) + "," + n(b);
        if (c >= 0)
            text += "," + n(c) + "," + n(d);
        return text;
    }

    int Line(ptrdiff_t offset) const {
        const std::string& t = source_->text;
        size_t end = std::min(static_cast<size_t>(std::max<ptrdiff_t>(offset, 0)), t.size());
        return 1 + static_cast<int>(std::count(t.begin(), t.begin() + static_cast<ptrdiff_t>(end), '\n'));
    }

    // The picture of an image attribute, or null (with a problem) when it is not usable.
    const ImageSize* Image(const pugi::xml_node& node, const char* attribute, const std::string& value) {
        static const std::string prefix = "\\image\\";
        // Compared in lower case because ReadImagePack stores its keys that way: "\Image\Knob.PNG"
        // is looked up as "knob.png". An empty file name or a further backslash is refused.
        std::string lower = Lower(value);
        if (lower.compare(0, prefix.size(), prefix) != 0 || lower.size() == prefix.size() ||
            lower.find('\\', prefix.size()) != std::string::npos) {
            Problem(node, std::string(attribute) + " \"" + value + "\" is not of the form \\Image\\<file>");
            return nullptr;
        }
        // Null without a problem: the form was right, but there is no table to search. Callers
        // must therefore test the result even when nothing was reported.
        if (!images_)
            return nullptr;
        auto it = images_->find(lower.substr(prefix.size()));
        if (it == images_->end()) {
            Problem(node, std::string(attribute) + " \"" + value + "\" is not in the image pack");
            return nullptr;
        }
        return &it->second;
    }

    // The strip of an image attribute must split evenly into its states.
    void Strip(const pugi::xml_node& node, const char* attribute, const char* statesAttribute) {
        pugi::xml_attribute a = node.attribute(attribute);
        // A picture is optional here; an element that must have one, such as the knob, is checked
        // for it separately.
        if (!a || !*a.value())
            return;
        const ImageSize* image = Image(node, attribute, a.value());
        int states = node.attribute(statesAttribute).as_int(1);
        // Tested before the modulo below, which would otherwise divide by zero for a count of 0.
        if (states < 1) {
            Problem(node, std::string(statesAttribute) + " must be 1 or more");
            return;
        }
        // A strip 96 pixels wide with 4 states gives 24 each, while 100 pixels with 3 states
        // leaves one over and is reported. A width that is not above 0 is not judged.
        if (image && image->width > 0 && image->width % states != 0)
            Problem(node, std::string(attribute) + " is " + std::to_string(image->width) +
                              " pixels wide, which does not split into " + std::to_string(states) +
                              " states");
    }

    void Range(const pugi::xml_node& node, const char* what) {
        // Missing limits count as 0 and 1, so an element that gives neither passes. Only equal
        // limits are refused; a MinValue above MaxValue is accepted.
        double lo = node.attribute("MinValue").as_double(0), hi = node.attribute("MaxValue").as_double(1);
        if (lo == hi)
            Problem(node, std::string(what) + " has an empty range (MinValue equals MaxValue)");
        pugi::xml_attribute step = node.attribute("Step");
        // Step is optional, but one that is given must be above 0, and text that is not a number
        // counts as 0.
        if (step && step.as_double(0) <= 0)
            Problem(node, std::string(what) + " has a Step that is not above 0");
    }

    void Area(const pugi::xml_node& node, const char* attribute, const char* what) {
        // Fewer than four numbers means the attribute is missing or broken off at a bad field. The
        // size test comes first so that the indexing stays within the vector.
        std::vector<double> v = Numbers(node.attribute(attribute).value());
        if (v.size() < 4 || v[2] <= v[0] || v[3] <= v[1])
            Problem(node, std::string(what) + " needs " + attribute + " left,top,right,bottom with an area");
    }

    void ChartRange(const pugi::xml_node& node, const char* what) {
        // The pairs are xmin,xmax and ymin,ymax, unlike the left,top,right,bottom order in Area. A
        // reversed pair passes, an equal one does not.
        std::vector<double> v = Numbers(node.attribute("RangeXY").value());
        if (v.size() < 4 || v[0] == v[1] || v[2] == v[3])
            Problem(node, std::string(what) + " needs RangeXY xmin,xmax,ymin,ymax with two non-empty ranges");
    }

    // Holds the rules that apply to one kind of element only, by the codes of ElementTypes; kinds
    // without a case have none. The fallbacks given to as_int are valid values, so a missing count
    // is not reported.
    void TypeBlock(const pugi::xml_node& node, int type) {
        switch (type) {
        case 4:
            if (node.attribute("NRow").as_int(1) < 1)
                Problem(node, "grid needs NRow of 1 or more");
            Strip(node, "LeftIconsFileName", "LeftIconsNumState");
            Strip(node, "RightIconsFileName", "RightIconsNumState");
            break;
        case 6:
            if (node.attribute("MinValue").as_double(0) == node.attribute("MaxValue").as_double(1))
                Problem(node, "progress bar has an empty range (MinValue equals MaxValue)");
            break;
        case 8:
            Area(node, "Rect", "layout");
            break;
        case 10:
            Range(node, "slider");
            Area(node, "SlotArea", "slider");
            break;
        case 11: {
            Range(node, "knob");
            Area(node, "SlotArea", "knob");
            // An end angle below the start angle is accepted; only two equal angles, which leave
            // no arc to turn through, are refused.
            std::vector<double> angles = Numbers(node.attribute("AngleRange").value());
            if (angles.size() < 2 || angles[0] == angles[1])
                Problem(node, "knob needs AngleRange start,end of two different angles");
            if (!*node.attribute("FileNameCursor").value())
                Problem(node, "knob needs FileNameCursor");
            Strip(node, "FileNameCursor", "NStateCursor");
            break;
        }
        case 15:
            ChartRange(node, "chart");
            break;
        case 16:
            ChartRange(node, "control-point view");
            if (node.attribute("PointsNum").as_int(1) < 1)
                Problem(node, "control-point view needs PointsNum of 1 or more");
            break;
        case 19:
            if (node.attribute("NumBlock").as_int(1) < 1)
                Problem(node, "mixer block needs NumBlock of 1 or more");
            break;
        case 20: {
            if (node.attribute("ItemHeight").as_int(12) < 1)
                Problem(node, "tree needs ItemHeight of 1 or more");
            std::string list = node.attribute("FileNameList").value();
            size_t start = 0;
            // Empty pieces are skipped, so "a;;b;" checks two names and a trailing semicolon does
            // no harm.
            while (start < list.size()) {
                size_t end = std::min(list.find(';', start), list.size());
                if (end > start)
                    Image(node, "FileNameList", list.substr(start, end - start));
                start = end + 1;
            }
            break;
        }
        default:
            break;
        }
    }

    // Checks one element and then recurses into its children. Type 1 is the frame itself, which
    // Frame passes in.
    void Element(const pugi::xml_node& node, int type) {
        pugi::xml_attribute id = node.attribute("ID");
        // Each branch relies on the ones before it: the uniqueness tests convert the ID to a
        // number, which is meaningful only once it is known to be present, decimal and in range.
        if (!id) {
            Problem(node,
                    std::string("<") + node.name() + "> has no ID; the reader drops it and everything in it");
        } else if (!IsDecimal(id.value()) || id.as_llong(-1) < 0 || id.as_llong(-1) > INT32_MAX) {
            Problem(node,
                    std::string("ID \"") + id.value() + "\" is not a decimal number from 0 to 2147483647");
        } else if (type != 1 && Family(id.as_llong())) {
            // A shared id has to be unique only within its frame and is not entered in ids_. A
            // frame's own ID does not take this branch, so it must be unique everywhere even when
            // it falls in a shared range.
            if (!frameIds_.insert(id.as_int()).second)
                Problem(node, "ID " + std::to_string(id.as_int()) + " is used twice in its frame");
        } else if (!ids_.insert(id.as_int()).second) {
            Problem(node, "ID " + std::to_string(id.as_int()) + " is used twice");
        }
        // Without NState an element has one state, so the only InitState it may give is 0.
        int states = node.attribute("NState").as_int(1);
        if (states < 1)
            Problem(node, "NState must be 1 or more");
        else if (node.attribute("InitState") && (node.attribute("InitState").as_int(0) < 0 ||
                                                 node.attribute("InitState").as_int(0) >= states))
            Problem(node, "InitState must be below NState");
        int layout = node.attribute("Layout").as_int(-1);
        // With none of the four given, all are -1 and the test passes. An element of no width or
        // height passes too.
        double l = node.attribute("lPxPos").as_double(-1), t = node.attribute("tPxPos").as_double(-1);
        double r = node.attribute("rPxPos").as_double(-1), b = node.attribute("bPxPos").as_double(-1);
        if (layout == -1 && (r < l || b < t))
            Problem(node, "rPxPos and bPxPos must not lie left of lPxPos or above tPxPos");

        if (type == 1) {
            pugi::xml_attribute file = node.attribute("FileName");
            // A frame may do without a background, but one that it names must match the frame's
            // width and height exactly, unless a layout places the frame.
            if (file && *file.value()) {
                const ImageSize* image = Image(node, "FileName", file.value());
                // The frame takes its size from its background picture.
                if (image && image->width > 0 && layout == -1 &&
                    (image->width != r - l || image->height != b - t))
                    Problem(node, "background " + std::string(file.value()) + " is " +
                                      std::to_string(image->width) + "x" + std::to_string(image->height) +
                                      ", the frame " + std::to_string(static_cast<int>(r - l)) + "x" +
                                      std::to_string(static_cast<int>(b - t)));
            }
        } else {
            // Outside frames, FileName is a strip of NState pictures side by side, so its width is
            // divided rather than compared with the rectangle.
            Strip(node, "FileName", "NState");
            TypeBlock(node, type);
        }

        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element)
                continue;
            auto it = ElementTypes().find(Lower(child.name()));
            // The subtree of an unknown element is not visited: the reader drops it whole, and
            // problems inside it would only hide the real one.
            if (it == ElementTypes().end()) {
                Problem(child, std::string("<") + child.name() +
                                   "> is not an element name; the reader drops it and everything in it");
                continue;
            }
            if (it->second == 1) {
                Problem(child, "a frame inside an element; frames belong directly below quentaHD");
                continue;
            }
            Element(child, it->second);
        }
    }

    // Null when no image pack is given.
    const ImageTable* images_;
    // The source that Problem and Line refer to; it must be switched whenever the nodes being
    // reported come from another one.
    const Source* source_ = nullptr;
    // In the order in which Frame was called; read by the passes that compare frames.
    std::vector<FrameRef> frames_;
    std::vector<IdFamily> families_;
    std::set<int> frameIds_; // shared ids met in the current frame
    // Frame ids and unshared element ids met so far, across all frames and sources.
    std::set<int> ids_;
    std::vector<std::string> problems_;
};

} // namespace

// Adds the pictures of a pack to images, under lower-case names. The failure exits all come before
// the first entry is added, so on false images is unchanged.
bool ReadImagePack(const std::string& path, ImageTable* images, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be opened";
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = path + ": cannot be read";
        return false;
    }
    if (bytes.size() < 4) {
        *error = path + ": not a pack";
        return false;
    }
    // The first four bytes are left as they are and the rest is unscrambled in place, which must
    // happen before the entries can be listed. The size test above keeps the subtraction from
    // wrapping.
    Unscramble(bytes.data() + 4, bytes.size() - 4);
    bool complete = false;
    std::vector<PackEntryView> entries = ListPackEntries(bytes.data(), bytes.size(), &complete);
    if (!complete) {
        *error = path + ": damaged pack";
        return false;
    }
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const PackEntryView& e : entries) {
        ImageSize size;
        // A PNG starts with an 8-byte signature, followed by the length and type of the header
        // chunk, 4 bytes each. That puts the width at 16 and the height at 20, so 24 bytes are
        // needed. Other entries still enter the table with the default size, so that their names
        // are found.
        if (e.size >= 24 && std::memcmp(e.data, kPng, 8) == 0) {
            auto be = [&](int at) {
                uint32_t v = uint32_t(e.data[at]) << 24 | uint32_t(e.data[at + 1]) << 16 |
                             uint32_t(e.data[at + 2]) << 8 | uint32_t(e.data[at + 3]);
                // PNG stores numbers with the high byte first: 00 00 01 E0 is 480. A value too
                // large for int becomes -1, and a width of -1 makes the checks skip the size
                // comparison.
                return v > INT32_MAX ? -1 : static_cast<int>(v);
            };
            size.width = be(16);
            size.height = be(20);
        }
        // The first entry of a name wins, as in the image cache.
        images->emplace(Lower(Utf16ToUtf8(PackEntryKey(e.name))), size);
    }
    return true;
}

// Returns the problems found, empty when the description is good. A source that cannot be parsed
// or a wrong root ends the run at once, as there is nothing sensible to check further; other
// problems are collected so that one run shows them all.
std::vector<std::string> BuildDescription(const std::vector<Source>& sources, const ImageTable* images,
                                          std::string* merged) {
    Checker checker(images);
    pugi::xml_document out;
    if (sources.empty()) {
        checker.problems().push_back("no description given");
        return checker.problems();
    }
    // Sized once and kept to the end, because the node handles held by the checker point into
    // these documents.
    std::vector<pugi::xml_document> docs(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        pugi::xml_parse_result parsed = docs[i].load_buffer(sources[i].text.data(), sources[i].text.size());
        if (!parsed) {
            // Counted here rather than through Problem, since a failed parse leaves no node to
            // report on. The offset is clamped to the text.
            int line =
                1 + static_cast<int>(std::count(
                        sources[i].text.begin(),
                        sources[i].text.begin() + std::min<ptrdiff_t>(parsed.offset, sources[i].text.size()),
                        '\n'));
            checker.problems().push_back(sources[i].name + ":" + std::to_string(line) + ": " +
                                         parsed.description());
            return checker.problems();
        }
    }
    // Must precede the first call of Problem, which reads the current source.
    checker.SetSource(sources[0]);
    pugi::xml_node root = docs[0].document_element();
    if (std::strcmp(root.name(), "quentaHD") != 0) {
        checker.Problem(root, "the root element must be <quentaHD>");
        return checker.problems();
    }
    pugi::xml_attribute size = root.attribute("Size");
    std::vector<double> wh = Numbers(size.value());
    // Size may be left out, but when present it needs two numbers above 0.
    if (size && (wh.size() < 2 || wh[0] <= 0 || wh[1] <= 0))
        checker.Problem(root, "Size must be width,height");
    pugi::xml_attribute sharedIds = root.attribute("SharedIds");
    std::vector<IdFamily> families;
    if (sharedIds && !ReadFamilies(sharedIds.value(), &families))
        checker.Problem(root, "SharedIds must be decimal first-last ranges separated by commas");
    // Done even if the list was bad: the ranges read before the bad item still count, which avoids
    // a run of follow-on problems about their ids.
    checker.SetFamilies(families);
    pugi::xml_attribute frameClasses = root.attribute("FrameClasses");
    std::vector<std::vector<std::string>> classes;
    if (frameClasses && !ReadClasses(frameClasses.value(), &classes))
        checker.Problem(root, "FrameClasses must be groups of two or more frame names separated by commas");
    // The copy already holds the first source's frames, so the loop below appends only those of
    // the other sources.
    pugi::xml_node outRoot = out.append_copy(root);
    for (size_t i = 0; i < sources.size(); ++i) {
        std::vector<pugi::xml_node> frames;
        if (i == 0) {
            for (pugi::xml_node child : root.children())
                if (child.type() == pugi::node_element)
                    frames.push_back(child);
        } else {
            // Each further source holds exactly one frame as its document element, with no
            // quentaHD around it.
            frames.push_back(docs[i].document_element());
            outRoot.append_copy(docs[i].document_element());
        }
        // Set for the problem about a wrong element name, which is reported without going through
        // Frame.
        checker.SetSource(sources[i]);
        for (const pugi::xml_node& frame : frames) {
            if (std::strcmp(frame.name(), "Interface") != 0)
                checker.Problem(
                    frame, std::string("<") + frame.name() +
                               "> is not a frame; frames are <Interface> elements directly below quentaHD");
            else
                checker.Frame(sources[i], frame);
        }
    }
    // These two passes wait until all sources are read, because a frame's id range ends at the
    // next frame's ID and a class may name frames from different sources.
    checker.FramesOwnTheirChildren();
    checker.ClassesAgree(classes, sources[0], root);
    // With any problem merged keeps its old content, so a faulty description is not passed on. A
    // caller that wants only the check passes null.
    if (checker.problems().empty() && merged) {
        std::ostringstream text;
        out.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
        *merged = text.str();
    }
    return checker.problems();
}

} // namespace guicheck
