/*
 * Chooses, on each call, between an installed sink and the X11 clipboard for setting and reading
 * text. Without a sink, a write goes to the long-lived owner thread, while a read opens a
 * short-lived connection and asks the current selection holder. The routing state is one atomic
 * pointer, so it can be swapped while other threads call in. The recorder is a sink that stores
 * texts under a mutex and wakes waiters after each one.
 */
#include "platform/clipboard/clipboard.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include "platform/clipboard/x11_owner.h"

namespace plat {

namespace {

std::atomic<ClipboardSink*> g_sink{nullptr};

// Asks the CLIPBOARD owner (which may be this process's owner thread) for UTF-8 text on a
// connection of its own, so that no window of the window layer is involved.
bool ReadX11Clipboard(std::string* out, int timeoutMs) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    bool ok = false;
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom property = XInternAtom(d, "QHD_PASTE", False);
    if (XGetSelectionOwner(d, clipboard) != None) {
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        // This only sends the request. The holder writes its data to the property on w and then
        // reports with SelectionNotify, so nothing can be read before that event.
        XConvertSelection(d, clipboard, utf8, property, w, CurrentTime);
        XFlush(d);
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            XEvent e;
            if (XCheckTypedWindowEvent(d, w, SelectionNotify, &e)) {
                if (e.xselection.property != None) {
                    Atom type;
                    int format;
                    unsigned long count, after;
                    unsigned char* data = nullptr;
                    // The length counts 32-bit units, so 1 << 20 reads at most 4 MiB. The format
                    // check turns away replies that are not byte data.
                    if (XGetWindowProperty(d, w, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                                           &count, &after, &data) == Success &&
                        data && format == 8) {
                        out->assign(reinterpret_cast<char*>(data), count);
                        ok = true;
                    }
                    if (data)
                        XFree(data);
                }
                // A refusal, with property None, also ends the wait, since one request gets one
                // answer.
                break;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            // Sleeps at most 50 ms at a time, so the event queue and the deadline are checked
            // again even if the socket stays silent.
            poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
        }
        XDestroyWindow(d, w);
    }
    XCloseDisplay(d);
    return ok;
}

} // namespace

bool GetClipboardText(std::string* out, int timeoutMs) {
    if (!out)
        return false;
    // Loaded once, so the null test and the call use the same pointer.
    if (ClipboardSink* sink = g_sink.load())
        return sink->GetText(out);
    return ReadX11Clipboard(out, timeoutMs);
}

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

bool ClipboardRecorder::GetText(std::string* out) {
    std::lock_guard<std::mutex> guard(lock_);
    if (texts_.empty())
        return false;
    *out = texts_.back();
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
