#pragma once
// TextQueue: a keyed store of timed texts in the text line's record layout, with one
// repeating timer per text that has a lifetime. The timers run on a hidden message-only
// window of the thread that makes the queue; the window goes with the queue.
//
// Put merges by key: a word of the new item that holds kTextKeep takes the old item's word,
// so a caller can change the text alone and keep colours, format and lifetime.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/types.h"

namespace toolkit {

inline constexpr char kTextQueueClassName[] = "text.queue.manager";
inline constexpr int32_t kTextKeep = -9999998;

struct TextQueueItemType {
    uint32_t key = 0;
    int32_t textColor = -1;
    int32_t textAlpha = 0;
    int32_t blinkColor = -1;
    int32_t lifetime = -1; // ms; 0 or less: no timer
    int32_t blinkPeriod = -1;
    int32_t blinkCount = -1;
    int32_t format = -1;
    uint32_t timer = 0; // id of the running timer, 0 when none
    std::u16string text;
};

class TextQueue {
public:
    TextQueue();
    virtual ~TextQueue();
    TextQueue(const TextQueue&) = delete;
    TextQueue& operator=(const TextQueue&) = delete;

    // Key 0 or an empty text puts nothing and gives 0; else the key.
    uint32_t PutText(uint32_t key, int32_t textColor, int32_t blinkColor, int32_t format, int32_t lifetime,
                     int32_t blinkPeriod, int32_t blinkCount, std::u16string_view text);
    uint32_t PutText(uint32_t key, std::u16string_view text);
    bool Put(std::unique_ptr<TextQueueItemType> item);
    int32_t UpdateText(uint32_t key, int32_t textColor, int32_t blinkColor, int32_t blinkPeriod);
    const TextQueueItemType* FindItem(uint32_t key) const;
    int32_t Remove(uint32_t key);
    int32_t Clear();
    void OnTimer(uintptr_t timerId);
    virtual void OnTextExpired(int32_t key) { (void)key; }

    // In ascending key order.
    const std::vector<std::unique_ptr<TextQueueItemType>>& Items() const { return items; }
    plat::Hwnd GetWindow() const { return window; }

private:
    static plat::LResult WindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam, plat::LParam lParam);
    void StopTimer(TextQueueItemType& item);

    std::vector<std::unique_ptr<TextQueueItemType>> items;
    plat::Hwnd window = 0;
};

} // namespace toolkit
