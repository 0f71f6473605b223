#pragma once
// The system message box: a small modal box with a caption, a text and the buttons its
// type asks for (OK; OK and Cancel; Yes and No; ...).
//
// On X11 it is a window of the window layer, drawn with the drawing layer, run in a
// modal loop on the calling thread; Return takes the first button, Escape and closing the
// window take Cancel (the only button when there is no Cancel). On the headless display
// there is nobody to answer: the box is written to stderr and answered at once with the
// button that changes nothing. Tests install a RecordingMessageBoxes, which records each box instead of
// showing it.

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
inline constexpr uint32_t OkCancel = 0x01;
inline constexpr uint32_t AbortRetryIgnore = 0x02;
inline constexpr uint32_t YesNoCancel = 0x03;
inline constexpr uint32_t YesNo = 0x04;
inline constexpr uint32_t RetryCancel = 0x05;
inline constexpr uint32_t CancelTryContinue = 0x06;
inline constexpr uint32_t TypeMask = 0x0F;
inline constexpr uint32_t IconError = 0x10;
inline constexpr uint32_t IconQuestion = 0x20;
inline constexpr uint32_t IconWarning = 0x30;
inline constexpr uint32_t IconInformation = 0x40;
} // namespace mb

// Answers.
inline constexpr int32_t kIdOk = 1;
inline constexpr int32_t kIdCancel = 2;
inline constexpr int32_t kIdAbort = 3;
inline constexpr int32_t kIdRetry = 4;
inline constexpr int32_t kIdIgnore = 5;
inline constexpr int32_t kIdYes = 6;
inline constexpr int32_t kIdNo = 7;
inline constexpr int32_t kIdTryAgain = 10;
inline constexpr int32_t kIdContinue = 11;

// The answers of the buttons a box of these flags shows, left to right (an unknown type
// shows OK).
std::vector<int32_t> MessageBoxAnswers(uint32_t flags);
// The answer of a box nobody answers: the one that changes nothing (Cancel, else No, else
// Ignore, else the first button).
int32_t MessageBoxUnansweredAnswer(const std::vector<int32_t>& answers);

// Shows the box and returns the answer of the button that closed it; owner 0 for none.
int32_t MessageBox(Hwnd owner, std::u16string_view text, std::u16string_view caption, uint32_t flags);

struct MessageBoxRecord {
    Hwnd owner = 0;
    std::u16string text;
    std::u16string caption;
    uint32_t flags = 0;
};

// While one exists (one at a time), MessageBox records each box here and answers without
// showing anything: with the answer set by Answer when the box offers it, else as nobody
// answered. Safe to read from any thread.
class RecordingMessageBoxes {
public:
    RecordingMessageBoxes();
    ~RecordingMessageBoxes();
    RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
    RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

    std::vector<MessageBoxRecord> Records() const;
    // Records the box and gives its answer.
    int32_t Add(MessageBoxRecord record);
    // The button the following boxes are answered with (0: their first).
    void Answer(int32_t id);

private:
    mutable std::mutex lock_;
    std::vector<MessageBoxRecord> records_;
    int32_t answer_ = 0;
};

} // namespace plat
