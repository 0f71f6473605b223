#include "platform/controls/message_box.h"

#include "base/utf16.h"

#include <atomic>
#include <cstdio>

namespace plat {

namespace {
std::atomic<RecordingMessageBoxes*> g_recorder{nullptr};
} // namespace

RecordingMessageBoxes::RecordingMessageBoxes() {
    g_recorder.store(this);
}

RecordingMessageBoxes::~RecordingMessageBoxes() {
    g_recorder.store(nullptr);
}

std::vector<MessageBoxRecord> RecordingMessageBoxes::Records() const {
    std::lock_guard<std::mutex> hold(lock_);
    return records_;
}

void RecordingMessageBoxes::Add(MessageBoxRecord record) {
    std::lock_guard<std::mutex> hold(lock_);
    records_.push_back(std::move(record));
}

int32_t MessageBox(Hwnd owner, std::u16string_view text, std::u16string_view caption, uint32_t flags) {
    if (RecordingMessageBoxes* recorder = g_recorder.load()) {
        recorder->Add({owner, std::u16string(text), std::u16string(caption), flags});
        return kIdOk;
    }
    std::fprintf(stderr, "[%s] %s\n", Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str());
    return kIdOk;
}

} // namespace plat
