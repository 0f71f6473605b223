#pragma once
// Diagnostic log of the engine: an in-memory list of lines (newest first), mirrored line by line
// to "log_live_NN.txt" in the working folder, savable whole to "log.txt". The engine never
// creates it; every call site goes through ZLOG*, which tests the process-wide pointer before
// formatting anything, so without a log every report costs one pointer test.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "zema/zemessages.h"

class StationMap;
class ZeStationManager;

enum : uint32_t { LOG_INFO = 0, LOG_ERROR = 1, LOG_WARNING = 2 };

class LogDbg {
public:
    struct Line {
        uint32_t kind;
        std::string text;
    };

    // window: the engine window that shows the log; its drawing is done by the window's owner
    // from VisibleLines().
    LogDbg(uint32_t window, uint32_t stationLow, uint32_t stationHigh, StationMap* registry);
    ~LogDbg();

    void Add(uint32_t kind, std::string text);
    void Scroll(int delta);
    void Clear();
    bool SaveToFile(const std::string& path = "log.txt");

    // Lines to draw from the top, skipping the scroll offset and empty lines; clears dirty.
    std::vector<Line> VisibleLines(size_t maxLines);
    bool Dirty();
    int ScrollOffset();
    std::string LiveFileName() const { return liveFile_; }
    std::vector<Line> Lines(); // newest first

    uint32_t window() const { return window_; }
    uint64_t stationId() const { return stationId_; }
    StationMap* registry() const { return registry_; }

private:
    uint32_t window_;
    uint64_t stationId_;
    StationMap* registry_;
    std::mutex lock_;
    std::vector<Line> lines_; // oldest first; shown newest first
    bool dirty_ = true;
    int scroll_ = 0;
    bool enabled_ = true;
    std::string liveFile_;
};

// The process-wide log; null unless a build or test creates one.
extern LogDbg* g_logDbg;

void LogPrint(LogDbg* log, uint32_t kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogMessage(LogDbg* log, uint32_t kind, const ZeMessageHeader& message, int incoming, const char* format,
                ...) __attribute__((format(printf, 5, 6)));
void LogStationLine(LogDbg* log, uint32_t kind, uint64_t stationId, const char* text);
void LogStationTable(LogDbg* log, ZeStationManager* station);
std::string GetMessageName(uint32_t kind, uint32_t code);

#define ZLOG(kind, ...)                                                                                      \
    do {                                                                                                     \
        if (g_logDbg)                                                                                        \
            LogPrint(g_logDbg, (kind), __VA_ARGS__);                                                         \
    } while (0)
#define ZLOG_MSG(kind, header, incoming, ...)                                                                \
    do {                                                                                                     \
        if (g_logDbg)                                                                                        \
            LogMessage(g_logDbg, (kind), (header), (incoming), __VA_ARGS__);                                 \
    } while (0)
