// The generated ids header: per-name offsets and the runs of names numbered alike.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/gui_ids.h"
#include "tools/qhd-gui/ids_header.h"

namespace {

using guicheck::BuildIdsHeader;

// The runs of the shipped header agree with the names they stand for.
static_assert(ids::EqSettings::ColumnNName.first == ids::EqSettings::Column0Name);
// Columns are numbered 0 to 12, so the run counts 13 names and its last subscript is 12.
static_assert(ids::EqSettings::ColumnNName.count == 13);
static_assert(ids::EqSettings::ColumnNName[12] == ids::EqSettings::Column12Name);
static_assert(ids::EqSettings::SectionNType0[11] == ids::EqSettings::Section11Type0);
// The subscript is the number in the name, not a position from zero: this run begins at Select1,
// so [1] gives its first id. The column run above starts at 0, where the two readings agree.
static_assert(ids::GainChannel::SelectN[1] == ids::GainChannel::Select1);
// Number goes the other way, from an id back to the number in its name.
static_assert(ids::GainChannel::SelectN.Number(ids::GainChannel::Select13) == 13);
// Both ends belong to the run, so the ids just outside Select1 and Select13 are tried.
static_assert(!ids::GainChannel::SelectN.Holds(ids::GainChannel::Select1 - 1));
static_assert(!ids::GainChannel::SelectN.Holds(ids::GainChannel::Select13 + 1));

std::string Frame(const std::string& children) {
    return "<Interface ID=\"4096\" Name=\"F\">\n" + children + "</Interface>\n";
}

TEST(IdsHeader, RunsOfNamesNumberedAlikeAtConsecutiveIds) {
    // A run is written as first offset, count and first number, the last left out when it is 0.
    // Select1 to Select3 at 4128 to 4130 give {0x20, 3, 1}. In the Section case only the first
    // number steps the id by one (5121, 5122); the second steps it by 256 (5121, 5377), so it
    // makes no run.
    struct Case {
        const char* what;
        std::string children;
        std::vector<std::string> runs; // lines the header must hold
        std::vector<std::string> none; // run names it must not hold
    } cases[] = {
        {"numbered from 0, number inside the name",
         "<a ID=\"4112\" Name=\"Column0Name\"/><a ID=\"4113\" Name=\"Column1Name\"/>"
         "<a ID=\"4114\" Name=\"Column2Name\"/>",
         {"inline constexpr IdRun ColumnNName{0x10, 3};"},
         {}},
        {"numbered from 1, listed out of order",
         "<a ID=\"4130\" Name=\"Select3\"/><a ID=\"4128\" Name=\"Select1\"/><a ID=\"4129\" "
         "Name=\"Select2\"/>",
         {"inline constexpr IdRun SelectN{0x20, 3, 1};"},
         {}},
        {"the number that runs is chosen, the other one is not",
         "<a ID=\"5121\" Name=\"Section1Type0\"/><a ID=\"5122\" Name=\"Section2Type0\"/>"
         "<a ID=\"5377\" Name=\"Section1Type1\"/><a ID=\"5378\" Name=\"Section2Type1\"/>",
         {"inline constexpr IdRun SectionNType0{0x401, 2, 1};",
          "inline constexpr IdRun SectionNType1{0x501, 2, 1};"},
         {"Section1TypeN", "Section2TypeN"}},
        {"a gap in the ids", "<a ID=\"4144\" Name=\"Gap0\"/><a ID=\"4146\" Name=\"Gap1\"/>", {}, {"GapN"}},
        {"a gap in the numbers",
         "<a ID=\"4144\" Name=\"Hole0\"/><a ID=\"4145\" Name=\"Hole2\"/>",
         {},
         {"HoleN"}},
        {"numbered from 2", "<a ID=\"4144\" Name=\"Help2\"/><a ID=\"4145\" Name=\"Help3\"/>", {}, {"HelpN"}},
        {"one name alone", "<a ID=\"4144\" Name=\"Lone0\"/>", {}, {"LoneN"}},
        {"a leading zero", "<a ID=\"4144\" Name=\"Axis00\"/><a ID=\"4145\" Name=\"Axis01\"/>", {}, {"AxisN"}},
    };
    for (const Case& c : cases) {
        std::string header;
        std::vector<std::string> problems = BuildIdsHeader({{"f.xml", Frame(c.children)}}, &header);
        // The message is evaluated only on failure, so front() is not called on an empty list.
        EXPECT_TRUE(problems.empty()) << c.what << ": " << problems.front();
        for (const std::string& line : c.runs)
            EXPECT_NE(header.find(line), std::string::npos) << c.what << ": " << line << "\n" << header;
        // The type before the name and the brace after it limit the match to a run's own
        // declaration.
        for (const std::string& name : c.none)
            EXPECT_EQ(header.find("IdRun " + name + "{"), std::string::npos) << c.what << ": " << name;
        // The names keep their own constants beside the run.
        EXPECT_NE(header.find("inline constexpr int32_t "), std::string::npos) << c.what;
    }
}

TEST(IdsHeader, RunNamedLikeAnElementIsAProblem) {
    std::string header;
    std::vector<std::string> problems =
        BuildIdsHeader({{"f.xml", Frame("<a ID=\"4112\" Name=\"Row0\"/>\n<a ID=\"4113\" Name=\"Row1\"/>\n"
                                        "<a ID=\"4200\" Name=\"RowN\"/>\n")}},
                       &header);
    // Stops the test here on a wrong count, since the next check reads the first entry.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "f.xml:2: run RowN has the name of another element or run of its frame");
}

} // namespace
