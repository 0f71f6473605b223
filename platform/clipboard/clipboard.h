#pragma once
// Text clipboard: puts 8-bit text on the desktop clipboard and reads it back for a paste. On X11 the process
// owns the CLIPBOARD selection from a thread of its own that answers paste requests until another client
// takes the selection; that thread is joined when the library is unloaded or the process ends. Tests swap in
// a recorder.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

class ClipboardSink {
public:
    virtual ~ClipboardSink() = default;
    virtual bool SetText(const std::string& text) = 0;
    // The text a paste gets; false when there is none.
    virtual bool GetText(std::string* out) {
        (void)out;
        return false;
    }
};

// Replaces the text on the clipboard; false when no clipboard could be reached (no display).
bool SetClipboardText(const std::string& text);

// The clipboard's text (UTF-8) for a paste; false when there is none or no clipboard could be
// reached within timeoutMs.
bool GetClipboardText(std::string* out, int timeoutMs = 500);

// Routes SetClipboardText to sink (null: back to the desktop clipboard). The sink must outlive
// its use.
void SetClipboardSink(ClipboardSink* sink);

// Keeps every text it is given.
class ClipboardRecorder : public ClipboardSink {
public:
    bool SetText(const std::string& text) override;
    // The last text set.
    bool GetText(std::string* out) override;
    std::vector<std::string> Texts();
    // Waits until count texts arrived; false after timeoutMs.
    bool WaitForTexts(size_t count, int timeoutMs);

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<std::string> texts_;
};

} // namespace plat
