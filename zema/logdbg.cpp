/*
 * Turns printf-style arguments, message headers and registry slots into finished text lines and
 * hands them to Add, which appends each accepted line to a live file and to an in-memory list. The
 * list grows at its end and is read through reverse iterators, so readers get the newest line
 * first. A window redraws by polling Dirty and then copying what it needs through VisibleLines,
 * which resets the flag that Add, Scroll and Clear set. One mutex guards the list, the flag and
 * the scroll offset; the text is formatted before that mutex is taken.
 */
#include "zema/logdbg.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "zema/stationmap.h"
#include "zema/zestationmanager.h"

LogDbg* g_logDbg = nullptr;

namespace {

// Formats in two passes: the first call only measures, the second writes into a string of exactly
// that length.
std::string VFormat(const char* format, va_list args) {
    va_list copy;
    // vsnprintf consumes the va_list it is given, so the measuring pass works on a copy and args
    // stays usable for the second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative count is a formatting error and zero is empty text; both give an empty string,
    // which Add and LogMessage drop.
    if (n <= 0)
        return {};
    std::string out(static_cast<size_t>(n), '\0');
    // The extra byte is the string's own terminator: for "ab" n is 2, and vsnprintf gets room for
    // 3.
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

// The attribute makes the compiler check arguments against the format; it sits on a separate
// declaration because GCC rejects it in this position on a definition.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = VFormat(format, args);
    va_end(args);
    return s;
}

// A name may fill all 100 bytes without a terminator, so the length is bounded by the array.
std::string SlotName(const StationSlot& s) {
    return std::string(s.name, strnlen(s.name, sizeof s.name));
}

} // namespace

LogDbg::LogDbg(uint32_t window, uint32_t stationLow, uint32_t stationHigh, StationMap* registry)
    : window_(window), stationId_(MakeId(stationHigh, stationLow)), registry_(registry) {
    // The name uses just the low half of the id, padded to two digits: 7 gives log_live_07.txt and
    // 123 gives log_live_123.txt. Opening with "w" empties what an earlier run left under the same
    // name.
    liveFile_ = Format("log_live_%02d.txt", static_cast<int32_t>(stationLow));
    if (FILE* f = std::fopen(liveFile_.c_str(), "w")) {
        std::fprintf(f, "%s\n", std::string(70, '=').c_str());
        std::fclose(f);
    }
}

LogDbg::~LogDbg() = default;

void LogDbg::Add(uint32_t kind, std::string text) {
    if (!enabled_ || text.empty())
        return;
    std::lock_guard<std::mutex> g(lock_);
    // The file is opened and closed for each line, so a line has left the program's buffers before
    // Add returns. If it cannot be opened, the line is still kept in memory.
    if (FILE* f = std::fopen(liveFile_.c_str(), "a+")) {
        // The severity marks go to the live file only; the list keeps the kind as a number beside
        // the plain text.
        const char* prefix = kind == LOG_ERROR ? "[#] " : kind == LOG_WARNING ? "[@] " : "";
        std::fprintf(f, "%s%s\n", prefix, text.c_str());
        std::fclose(f);
    }
    lines_.push_back({kind, std::move(text)});
    dirty_ = true;
}

void LogDbg::Scroll(int delta) {
    std::lock_guard<std::mutex> g(lock_);
    scroll_ += delta;
    // The offset must not go negative, because VisibleLines casts it to an unsigned type. Offset 2
    // with delta -5 ends at 0.
    if (scroll_ < 0)
        scroll_ = 0;
    dirty_ = true;
}

// Empties the list only; the live file and the scroll offset keep their state.
void LogDbg::Clear() {
    std::lock_guard<std::mutex> g(lock_);
    lines_.clear();
    dirty_ = true;
}

// Writes the lines newest first, without severity marks. The file is opened before the lock is
// taken, so a path that cannot be opened returns false without touching the list.
bool LogDbg::SaveToFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
            std::fprintf(f, "%s\n", it->text.c_str());
    }
    std::fclose(f);
    return true;
}

std::vector<LogDbg::Line> LogDbg::VisibleLines(size_t maxLines) {
    std::lock_guard<std::mutex> g(lock_);
    dirty_ = false;
    std::vector<Line> out;
    size_t index = 0;
    // The index counts from the newest line. With offset 2, maxLines 3 and ten non-empty lines,
    // indexes 0 and 1 are skipped and 2, 3 and 4 are returned.
    for (auto it = lines_.rbegin(); it != lines_.rend() && out.size() < maxLines; ++it, ++index) {
        if (index < static_cast<size_t>(scroll_) || it->text.empty())
            continue;
        out.push_back(*it);
    }
    return out;
}

bool LogDbg::Dirty() {
    std::lock_guard<std::mutex> g(lock_);
    return dirty_;
}

int LogDbg::ScrollOffset() {
    std::lock_guard<std::mutex> g(lock_);
    return scroll_;
}

std::vector<LogDbg::Line> LogDbg::Lines() {
    std::lock_guard<std::mutex> g(lock_);
    return {lines_.rbegin(), lines_.rend()};
}

void LogPrint(LogDbg* log, uint32_t kind, const char* format, ...) {
    if (!log || !format)
        return;
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    log->Add(kind, std::move(text));
}

void LogMessage(LogDbg* log, uint32_t kind, const ZeMessageHeader& message, int incoming, const char* format,
                ...) {
    if (!log || !format)
        return;
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    if (text.empty())
        return;
    // For example, an incoming message with request id 12 and kind KIND_PERMS gets the prefix ">>
    // Msg [12:PERMS] ".
    std::string line = Format("%s Msg [%u:%s] ", incoming ? ">>" : "<<", message.requestId,
                              GetMessageName(message.kind, message.code).c_str());
    log->Add(kind, line + text);
}

void LogStationLine(LogDbg* log, uint32_t kind, uint64_t stationId, const char* text) {
    if (!log || !text || !*text || !log->registry())
        return;
    StationSlot s;
    // A station that is not in the registry gets no line. Callers reporting a removal therefore
    // have to log before the slot is emptied.
    if (!log->registry()->GetSlot(stationId, &s))
        return;
    log->Add(kind, Format("%s %s[%" PRIX64 "] - ip:%03d.%03d.%03d.%03d %s\n", text, SlotName(s).c_str(),
                          stationId, s.address[0], s.address[1], s.address[2], s.address[3],
                          stationId == log->stationId() ? " -> It's me!" : " "));
}

void LogStationTable(LogDbg* log, ZeStationManager* station) {
    if (!log || !log->registry())
        return;
    // This is a copy, so the registry's lock is already released while clients are looked up and
    // lines are added.
    std::vector<StationSlot> slots = log->registry()->GetAllSlots();
    int ready = 0;
    for (const StationSlot& s : slots) {
        // Stays in place when no station manager was passed; all rows are then warnings and none
        // counts as ready.
        std::string status = "ZeStationManager Invalid";
        bool warning = true;
        if (station) {
            if (ZeStationClient* c = station->FindClient(s.id)) {
                bool rcv = c->IsReceiverReady(), snd = c->IsSenderReady();
                status = Format("%s -- %s", rcv ? "OK" : "NOK", snd ? "OK" : "NOK");
                if (rcv && snd) {
                    ++ready;
                    warning = false;
                }
            } else {
                status = "station not present";
            }
        }
        std::string line =
            Format(" %s[%" PRIX64 "]%s- ip:%03d.%03d.%03d.%03d [Status: %s ]%s", SlotName(s).c_str(), s.id,
                   s.discoverer ? " DISCOVERER " : " ", s.address[0], s.address[1], s.address[2],
                   s.address[3], status.c_str(), s.id == log->stationId() ? " -> It's me!" : " ");
        log->Add(warning ? LOG_WARNING : LOG_INFO, line);
    }
    int total = static_cast<int>(slots.size());
    // Info only if all listed stations are ready: three slots with two ready give a warning, while
    // an empty table gives 0 and 0 and so info.
    LogPrint(log, total == ready ? LOG_INFO : LOG_WARNING, "Total Station %d - Ready to Comm Station %d",
             total, ready);
}

std::string GetMessageName(uint32_t kind, uint32_t code) {
    // Only the low byte selects the kind; higher bits are ignored. A known kind with an unlisted
    // code falls back to the bare kind name.
    switch (kind & 0xFF) {
    case KIND_ACTION:
    case KIND_ANSWER: {
        std::string base = (kind & 0xFF) == KIND_ACTION ? "ACTION" : "ANSWER";
        if (code == ACT_GETUIMODULE)
            return base + " | ACT_GETUIMODULE";
        if (code == ACT_GETSTATIONLIST)
            return base + " | ACT_GETSTATIONLIST";
        if (code == ACT_REMOVE_ZEMODULE)
            return base + " | ACT_REMOVE_ZEMODULE";
        return base;
    }
    case KIND_PERMS:
        return "PERMS";
    case KIND_NOTIFY:
        switch (code) {
        case STATION_BIRTH:
            return "NOTIFY | STATION_BIRTH";
        case STATION_DEATH:
            return "NOTIFY | STATION_DEATH";
        case NEW_DISCOVERER:
            return "NOTIFY | NEW_DISCOVERER";
        case TEST_CONNECTION:
            return "NOTIFY | TEST_CONNECTION";
        case NTF_ADD_ZEMODULE:
            return "NOTIFY | NTF_ADD_ZEMODULE";
        case NTF_STATION_READY:
            return "NOTIFY | NTF_STATION_READY";
        case NTF_STATION_DEATH:
            return "NOTIFY | NTF_STATION_DEATH";
        case NTF_REMOVE_ZEMODULE:
            return "NOTIFY | NTF_REMOVE_ZEMODULE";
        default:
            return "NOTIFY";
        }
    default:
        return "unknown";
    }
}
