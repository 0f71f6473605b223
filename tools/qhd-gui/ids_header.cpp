#include "tools/qhd-gui/ids_header.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace guicheck {
namespace {

bool IsIdentifier(const std::string& name) {
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    // kFrame is the constant of the frame itself.
    return name != "kFrame";
}

int Line(const std::string& text, ptrdiff_t offset) {
    int line = 1;
    for (ptrdiff_t i = 0; i < offset && i < static_cast<ptrdiff_t>(text.size()); ++i)
        line += text[static_cast<size_t>(i)] == '\n';
    return line;
}

bool ReadId(const pugi::xml_node& node, long* id) {
    const char* text = node.attribute("ID").value();
    char* end = nullptr;
    *id = std::strtol(text, &end, 10);
    return *text && end && *end == 0;
}

std::string Hex(long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, value < 0 ? "-0x%lX" : "0x%lX", value < 0 ? -value : value);
    return buffer;
}

class Writer {
public:
    std::vector<std::string> problems;
    std::ostringstream out;

    void Frame(const Source& source, const pugi::xml_node& frame) {
        source_ = &source;
        const std::string name = frame.attribute("Name").value();
        if (name.empty())
            return;
        long frameId = 0;
        if (!Check(frame, name, &frameId))
            return;
        if (!frames_.insert(name).second) {
            Problem(frame, "frame name " + name + " is used by another frame");
            return;
        }
        out << "\nnamespace " << name << " {\ninline constexpr int32_t kFrame = " << Hex(frameId) << ";\n";
        std::set<std::string> names;
        std::vector<Named> named;
        Children(frame, frameId, &names, &named);
        Runs(named, names);
        out << "} // namespace " << name << "\n";
    }

private:
    struct Named {
        pugi::xml_node node;
        std::string name;
        long offset;
    };

    void Children(const pugi::xml_node& parent, long frameId, std::set<std::string>* names,
                  std::vector<Named>* named) {
        for (pugi::xml_node child : parent.children()) {
            if (child.type() != pugi::node_element)
                continue;
            const std::string name = child.attribute("Name").value();
            long id = 0;
            if (!name.empty() && Check(child, name, &id)) {
                if (!names->insert(name).second) {
                    Problem(child, "name " + name + " is used twice in its frame");
                } else {
                    out << "inline constexpr int32_t " << name << " = " << Hex(id - frameId) << ";\n";
                    named->push_back({child, name, id - frameId});
                }
            }
            Children(child, frameId, names, named);
        }
    }

    // Names that differ only in one number, numbered from 0 or 1 without a gap and lying at
    // consecutive ids, are one run: Column0Name..Column12Name becomes ColumnNName. A panel
    // binds or tests the run as a whole instead of spelling its first id and length again.
    void Runs(const std::vector<Named>& named, const std::set<std::string>& names) {
        struct Member {
            long number, offset;
            const Named* named;
        };
        std::map<std::pair<std::string, std::string>, std::vector<Member>> groups;
        std::vector<std::pair<std::string, std::string>> order;
        for (const Named& n : named) {
            for (size_t i = 0; i < n.name.size();) {
                if (!std::isdigit(static_cast<unsigned char>(n.name[i]))) {
                    ++i;
                    continue;
                }
                size_t end = i;
                while (end < n.name.size() && std::isdigit(static_cast<unsigned char>(n.name[end])))
                    ++end;
                // A number with a leading zero is a label, not a place in a run.
                if ((n.name[i] != '0' || end - i == 1) && end - i <= 9) {
                    auto key = std::make_pair(n.name.substr(0, i), n.name.substr(end));
                    auto& members = groups[key];
                    if (members.empty())
                        order.push_back(key);
                    members.push_back({std::atol(n.name.substr(i, end - i).c_str()), n.offset, &n});
                }
                i = end;
            }
        }
        std::set<std::string> runNames;
        for (const auto& key : order) {
            std::vector<Member> members = groups[key];
            if (members.size() < 2)
                continue;
            std::sort(members.begin(), members.end(),
                      [](const Member& a, const Member& b) { return a.number < b.number; });
            const long from = members.front().number, first = members.front().offset;
            if (from > 1)
                continue;
            bool consecutive = true;
            for (size_t i = 0; i < members.size(); ++i)
                consecutive = consecutive && members[i].number == from + static_cast<long>(i) &&
                              members[i].offset == first + static_cast<long>(i);
            if (!consecutive)
                continue;
            const std::string run = key.first + "N" + key.second;
            if (names.count(run) || !runNames.insert(run).second) {
                Problem(members.front().named->node,
                        "run " + run + " has the name of another element or run of its frame");
                continue;
            }
            out << "inline constexpr IdRun " << run << "{" << Hex(first) << ", " << members.size()
                << (from ? ", 1" : "") << "};\n";
        }
    }

    bool Check(const pugi::xml_node& node, const std::string& name, long* id) {
        if (!IsIdentifier(name)) {
            Problem(node, "name \"" + name + "\" is not an identifier");
            return false;
        }
        if (!ReadId(node, id)) {
            Problem(node, "named element " + name + " has no decimal ID");
            return false;
        }
        return true;
    }

    void Problem(const pugi::xml_node& node, const std::string& text) {
        problems.push_back(source_->name + ":" + std::to_string(Line(source_->text, node.offset_debug())) +
                           ": " + text);
    }

    const Source* source_ = nullptr;
    std::set<std::string> frames_;
};

} // namespace

std::vector<std::string> BuildIdsHeader(const std::vector<Source>& sources, std::string* header) {
    Writer writer;
    for (const Source& source : sources) {
        pugi::xml_document doc;
        pugi::xml_parse_result parsed = doc.load_buffer(source.text.data(), source.text.size());
        if (!parsed) {
            writer.problems.push_back(source.name + ": " + parsed.description());
            continue;
        }
        // The root document may hold frames below quentaHD; a fragment is one frame.
        pugi::xml_node top = doc.document_element();
        if (std::string(top.name()) == "Interface") {
            writer.Frame(source, top);
            continue;
        }
        for (pugi::xml_node frame : top.children("Interface"))
            writer.Frame(source, frame);
    }
    *header = "#pragma once\n// Generated by qhd-gui from the GUI description: do not edit.\n"
              "// Per frame, kFrame is its id and every named control its offset from it; a run of\n"
              "// controls numbered alike (Column0Name, Column1Name, ...) is also one IdRun, named\n"
              "// with N in place of the number (ColumnNName).\n\n"
              "#include <cstdint>\n\nnamespace ids {\n\n"
              "// Elements Name<from> .. Name<from + count - 1> at the consecutive offsets from first.\n"
              "struct IdRun {\n"
              "    int32_t first;\n"
              "    int32_t count;\n"
              "    int32_t from = 0;\n"
              "    // The offset of the element numbered n.\n"
              "    constexpr int32_t operator[](int n) const { return first + (n - from); }\n"
              "    constexpr bool Holds(int32_t offset) const { return offset >= first && offset - first < "
              "count; }\n"
              "    // The number of the element at offset, which the run holds.\n"
              "    constexpr int Number(int32_t offset) const { return from + (offset - first); }\n"
              "};\n" +
              writer.out.str() + "\n} // namespace ids\n";
    return writer.problems;
}

} // namespace guicheck
