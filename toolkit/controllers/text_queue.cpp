/*
 * Stores texts sorted by key and runs one timer per text that has a lifetime, using the key as
 * timer id. PutText builds an item, Put merges it with an old one or inserts it and starts the
 * timer, and a tick comes back through WindowProc and OnTimer to OnTextExpired. An expired text
 * stays stored until it is removed, cleared or replaced. Timers need the window, so a queue whose
 * window was not created stores texts without timing them.
 */
#include "toolkit/controllers/text_queue.h"

#include "platform/window/window.h"

namespace toolkit {

TextQueue::TextQueue() {
    plat::WindowClass cls;
    cls.name = kTextQueueClassName;
    cls.style = plat::cs::HRedraw | plat::cs::VRedraw;
    cls.proc = &TextQueue::WindowProc;
    plat::WindowClass existing;
    // The class can be registered only once, so for a second queue registration fails and the
    // lookup succeeds; only when both fail is the queue left without a window.
    if (!plat::RegisterClass(cls) && !plat::GetClassInfo(kTextQueueClassName, &existing))
        return;
    window = plat::CreateWindowEx(0, kTextQueueClassName, "", plat::ws::Disabled, 0, 0, 0, 0,
                                  plat::kHwndMessage, 0, this);
}

TextQueue::~TextQueue() {
    // Clear comes first because StopTimer needs the window to kill the timers.
    Clear();
    if (window) {
        // A tick already queued must not reach a queue that is gone.
        plat::SetWindowUserData(window, 0);
        plat::DestroyWindow(window);
        window = 0;
    }
}

plat::LResult TextQueue::WindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    if (msg == plat::wm::Create) {
        auto* cs = reinterpret_cast<const plat::CreateStruct*>(lParam);
        // Creation passes this queue as its parameter; storing it in the window lets later timer
        // messages find their queue.
        plat::SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(cs->createParams));
    } else if (msg == plat::wm::Timer) {
        if (auto* queue = reinterpret_cast<TextQueue*>(plat::GetWindowUserData(hwnd)))
            queue->OnTimer(static_cast<uintptr_t>(wParam));
    }
    return plat::DefWindowProc(hwnd, msg, wParam, lParam);
}

void TextQueue::StopTimer(TextQueueItemType& item) {
    if (item.timer && window)
        plat::KillTimer(window, item.timer);
    item.timer = 0;
}

uint32_t TextQueue::PutText(uint32_t key, int32_t textColor, int32_t blinkColor, int32_t format,
                            int32_t lifetime, int32_t blinkPeriod, int32_t blinkCount,
                            std::u16string_view text) {
    if (key == 0 || text.empty())
        return 0;
    auto item = std::make_unique<TextQueueItemType>();
    item->key = key;
    item->textColor = textColor;
    item->blinkColor = blinkColor;
    item->format = format;
    item->lifetime = lifetime;
    item->blinkPeriod = blinkPeriod;
    item->blinkCount = blinkCount;
    item->text.assign(text);
    Put(std::move(item));
    return key;
}

// These words are -1, not kTextKeep, so putting a text under an existing key this way drops the
// old colours and format and stops its timer.
uint32_t TextQueue::PutText(uint32_t key, std::u16string_view text) {
    return PutText(key, -1, -1, -1, -1, -1, -1, text);
}

bool TextQueue::Put(std::unique_ptr<TextQueueItemType> item) {
    if (!item)
        return false;
    // item is moved into the vector below, so this pointer is what reaches the stored record
    // afterwards.
    TextQueueItemType* placed = item.get();
    auto it = items.begin();
    for (; it != items.end(); ++it) {
        TextQueueItemType& old = **it;
        if (old.key == item->key) {
            auto keep = [](int32_t& word, int32_t oldWord) {
                if (word == kTextKeep)
                    word = oldWord;
            };
            keep(item->textColor, old.textColor);
            keep(item->blinkColor, old.blinkColor);
            keep(item->blinkPeriod, old.blinkPeriod);
            keep(item->blinkCount, old.blinkCount);
            keep(item->format, old.format);
            if (item->lifetime == kTextKeep) {
                item->lifetime = old.lifetime;
                item->timer = old.timer; // the running timer goes on
            } else {
                StopTimer(old);
            }
            *it = std::move(item);
            break;
        }
        // The vector is kept ascending: with keys 2 and 5 stored, key 3 goes in before 5, while
        // key 9 runs to the end of the loop and is appended.
        if (old.key > item->key) {
            it = items.insert(it, std::move(item));
            break;
        }
    }
    if (it == items.end())
        items.push_back(std::move(item));
    if (placed->lifetime > 0 && window)
        placed->timer = static_cast<uint32_t>(
            plat::SetTimer(window, placed->key, static_cast<uint32_t>(placed->lifetime)));
    return true;
}

int32_t TextQueue::UpdateText(uint32_t key, int32_t textColor, int32_t blinkColor, int32_t blinkPeriod) {
    if (key == 0)
        return 0;
    for (auto& item : items)
        if (item->key == key) {
            item->textColor = textColor;
            item->blinkColor = blinkColor;
            item->blinkPeriod = blinkPeriod;
            return 1;
        }
    return 0;
}

const TextQueueItemType* TextQueue::FindItem(uint32_t key) const {
    for (const auto& item : items)
        if (item->key == key)
            return item.get();
    return nullptr;
}

int32_t TextQueue::Remove(uint32_t key) {
    for (auto it = items.begin(); it != items.end(); ++it)
        if ((*it)->key == key) {
            StopTimer(**it);
            items.erase(it);
            return 1;
        }
    return 0;
}

int32_t TextQueue::Clear() {
    for (auto& item : items)
        StopTimer(*item);
    items.clear();
    return 1;
}

void TextQueue::OnTimer(uintptr_t timerId) {
    if (timerId == 0)
        return;
    // Both must match, so a tick for an item whose timer was stopped is dropped. Returning right
    // after the call keeps the loop off the vector, which an override of OnTextExpired may have
    // changed.
    for (const auto& item : items)
        if (item->key == timerId && item->timer == timerId) {
            OnTextExpired(static_cast<int32_t>(item->key));
            return;
        }
}

} // namespace toolkit
