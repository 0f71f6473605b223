// The diagnostic log: lines, files, scrolling, and the engine's use of it.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/window/headless.h"
#include "tests/zema/engine_fixture.h"
#include "zema/logdbg.h"

namespace fs = std::filesystem;

namespace {

// Runs a test in a folder of its own: the log writes into the working folder.
class InTempFolder {
public:
    InTempFolder() {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("zema_log_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    ~InTempFolder() {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }

private:
    fs::path old_, dir_;
};

std::vector<std::string> FileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream f(path);
    for (std::string l; std::getline(f, l);)
        lines.push_back(l);
    return lines;
}

} // namespace

TEST(LogDbg, LinesFilesAndScrolling) {
    InTempFolder folder;
    LogDbg log(0, 3, 0, nullptr);
    EXPECT_EQ(log.LiveFileName(), "log_live_03.txt");
    LogPrint(&log, LOG_INFO, "first %d", 1);
    LogPrint(&log, LOG_ERROR, "second");
    LogPrint(&log, LOG_WARNING, "%s", "third");
    LogPrint(&log, LOG_INFO, "%s", ""); // an empty text adds no line
    ZeMessageHeader h{};
    h.kind = KIND_ANSWER;
    h.requestId = 7;
    h.code = ACT_GETSTATIONLIST;
    LogMessage(&log, LOG_INFO, h, 1, "received from [%X]", 5u);
    ASSERT_EQ(log.Lines().size(), 4u);
    EXPECT_EQ(log.Lines()[0].text, ">> Msg [7:ANSWER | ACT_GETSTATIONLIST] received from [5]");

    auto live = FileLines("log_live_03.txt");
    ASSERT_EQ(live.size(), 5u); // the rule, then the oldest line first
    EXPECT_EQ(live[0], std::string(70, '='));
    EXPECT_EQ(live[1], "first 1");
    EXPECT_EQ(live[2], "[#] second");
    EXPECT_EQ(live[3], "[@] third");

    ASSERT_TRUE(log.SaveToFile());
    auto saved = FileLines("log.txt");
    ASSERT_EQ(saved.size(), 4u); // newest first, without kind prefixes
    EXPECT_EQ(saved[1], "third");
    EXPECT_EQ(saved[3], "first 1");

    log.Scroll(-40);
    EXPECT_EQ(log.ScrollOffset(), 0);
    log.Scroll(2);
    auto visible = log.VisibleLines(10);
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0].text, "second");
    EXPECT_FALSE(log.Dirty());
    log.Scroll(100);
    EXPECT_TRUE(log.VisibleLines(10).empty());
}

TEST_F(EngineTest, WithoutALogNoLogFileIsWritten) {
    InTempFolder folder;
    ZeModuleId m = LoadTestModule();
    ZEMa_IsStreaming(ctx, m, 0, nullptr);
    EXPECT_FALSE(fs::exists("log_live_01.txt"));
    EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

TEST_F(EngineTest, LogRecordsRoutingAndTheStationTable) {
    InTempFolder folder;
    g_logDbg = new LogDbg(0, LowPart(host.station), HighPart(host.station), g_station->registry());
    ZeModuleId m = LoadTestModule();
    ZEMa_IsStreaming(ctx, m, 0, nullptr);
    bool routed = false;
    for (const auto& l : g_logDbg->Lines())
        if (l.text.find("completed [Sync]") != std::string::npos)
            routed = true;
    EXPECT_TRUE(routed);

    // The engine window writes the station table once, 25 s after the start.
    plat::headless::RunFor(kStationTablePeriodMs + 10);
    auto lines = g_logDbg->Lines();
    ASSERT_FALSE(lines.empty());
    bool table = false;
    for (const auto& l : lines) {
        if (l.text == "Total Station 1 - Ready to Comm Station 1")
            table = l.kind == LOG_INFO;
    }
    EXPECT_TRUE(table);
    EXPECT_TRUE(fs::exists("log_live_01.txt"));
    // Stopping destroys the engine window, which deletes the log.
    ZEMa_Stop(0);
    EXPECT_EQ(g_logDbg, nullptr);
}
