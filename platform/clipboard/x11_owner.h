#pragma once
// Owner of the X11 CLIPBOARD selection: one thread with its own display connection holds the
// current text and answers SelectionRequest events for TARGETS, UTF8_STRING, STRING and TEXT.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace plat {

class X11ClipboardOwner {
public:
    static X11ClipboardOwner& Instance();
    ~X11ClipboardOwner();

    // Hands the text to the owner thread (started on first use) and waits until it holds the
    // selection; false without a display or when the selection could not be taken.
    bool SetText(const std::string& text);

private:
    X11ClipboardOwner() = default;
    void Run();
    void Wake();

    std::mutex lock_;
    std::condition_variable done_;
    std::thread thread_;
    int wakePipe_[2] = {-1, -1};
    bool started_ = false;
    bool running_ = false; // the owner thread has not ended
    bool quit_ = false;
    bool failed_ = false; // the display could not be opened
    std::string pending_;
    bool hasPending_ = false;
    unsigned long requestSerial_ = 0, doneSerial_ = 0;
    bool lastResult_ = false;
};

} // namespace plat
