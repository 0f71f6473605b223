#include "platform/clipboard/clipboard.h"

#include <atomic>
#include <chrono>

#include "platform/clipboard/x11_owner.h"

namespace plat {

namespace {

std::atomic<ClipboardSink*> g_sink{nullptr};

} // namespace

bool SetClipboardText(const std::string& text) {
    if (ClipboardSink* sink = g_sink.load())
        return sink->SetText(text);
    return X11ClipboardOwner::Instance().SetText(text);
}

void SetClipboardSink(ClipboardSink* sink) {
    g_sink.store(sink);
}

bool ClipboardRecorder::SetText(const std::string& text) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        texts_.push_back(text);
    }
    arrived_.notify_all();
    return true;
}

std::vector<std::string> ClipboardRecorder::Texts() {
    std::lock_guard<std::mutex> guard(lock_);
    return texts_;
}

bool ClipboardRecorder::WaitForTexts(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> guard(lock_);
    return arrived_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return texts_.size() >= count; });
}

} // namespace plat
