#pragma once
// The system message box: a small modal box with a caption, a text and an OK button.
//
// On X11 it is a window of the window layer, drawn with the drawing layer, run in a
// modal loop on the calling thread. On the headless display there is nobody to answer:
// the box is written to stderr and answered with OK at once. Tests install a
// RecordingMessageBoxes, which records each box instead of showing it.

#include "platform/window/types.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Flags: buttons in the low bits, the icon in bits 4-7 (values as the callers know them).
namespace mb {
inline constexpr uint32_t Ok = 0x00;
inline constexpr uint32_t IconError = 0x10;
inline constexpr uint32_t IconQuestion = 0x20;
inline constexpr uint32_t IconWarning = 0x30;
inline constexpr uint32_t IconInformation = 0x40;
} // namespace mb

// Answers.
inline constexpr int32_t kIdOk = 1;

// Shows the box and returns when it is closed; owner 0 for none. Returns kIdOk.
int32_t MessageBox(Hwnd owner, std::u16string_view text, std::u16string_view caption, uint32_t flags);

struct MessageBoxRecord {
    Hwnd owner = 0;
    std::u16string text;
    std::u16string caption;
    uint32_t flags = 0;
};

// While one exists (one at a time), MessageBox records each box here and answers kIdOk
// without showing anything. Safe to read from any thread.
class RecordingMessageBoxes {
public:
    RecordingMessageBoxes();
    ~RecordingMessageBoxes();
    RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
    RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

    std::vector<MessageBoxRecord> Records() const;
    void Add(MessageBoxRecord record);

private:
    mutable std::mutex lock_;
    std::vector<MessageBoxRecord> records_;
};

} // namespace plat
