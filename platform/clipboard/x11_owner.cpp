/*
 * Runs the thread that holds the clipboard selection and hands it new text from other threads. A
 * caller stores the text under the mutex, writes a byte to a pipe and waits on a condition
 * variable; the thread, polling both the pipe and the X connection, takes the text, claims the
 * selection and reports back by serial number. The text being served is local to the thread, so
 * paste requests are answered without the lock. A thread that ended for want of a display is
 * joined and replaced by a later call.
 */
#include "platform/clipboard/x11_owner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace plat {

namespace {

constexpr auto kOwnerAnswerTime = std::chrono::seconds(2);

struct Atoms {
    Atom clipboard, targets, utf8, text, stamp;
};

// Used with XIfEvent, which removes just the matching event, so paste requests that arrive
// meanwhile stay queued for Run.
Bool IsStampNotify(Display*, XEvent* e, XPointer window) {
    return e->type == PropertyNotify && e->xproperty.window == *reinterpret_cast<Window*>(window);
}

// A server timestamp for XSetSelectionOwner, from a property change on our own window.
Time ServerTime(Display* dpy, Window w, const Atoms& a) {
    // Replacing with zero bytes still raises PropertyNotify. The window must already select
    // PropertyChangeMask, or the wait below would not end.
    XChangeProperty(dpy, w, a.stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
    XEvent e;
    XIfEvent(dpy, &e, IsStampNotify, reinterpret_cast<XPointer>(&w));
    return e.xproperty.time;
}

void Answer(Display* dpy, const XSelectionRequestEvent& req, const Atoms& a, const std::string& text) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = req.display;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    // None tells the requestor it was refused. It is replaced after data has been written, so an
    // unknown target still gets an answer.
    reply.property = None;
    // Old clients name no property; they get the data under the target's name.
    Atom property = req.property != None ? req.property : req.target;
    if (req.target == a.targets) {
        Atom offered[] = {a.targets, a.utf8, XA_STRING, a.text};
        // Xlib takes format 32 data as an array of longs, which matches the size of Atom.
        XChangeProperty(dpy, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(offered), 4);
        reply.property = property;
    } else if (req.target == a.utf8 || req.target == XA_STRING || req.target == a.text) {
        Atom type = req.target == a.text ? XA_STRING : req.target;
        XChangeProperty(dpy, req.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        reply.property = property;
    }
    XSendEvent(dpy, req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
}

} // namespace

X11ClipboardOwner& X11ClipboardOwner::Instance() {
    static X11ClipboardOwner owner;
    return owner;
}

X11ClipboardOwner::~X11ClipboardOwner() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(lock_);
        quit_ = true;
        Wake();
        // Moved out so that the join happens without the lock, which Run needs in order to see
        // quit_. The pipe is closed after the join because the thread polls it.
        thread = std::move(thread_);
    }
    if (thread.joinable())
        thread.join();
    for (int fd : wakePipe_)
        if (fd >= 0)
            close(fd);
}

void X11ClipboardOwner::Wake() {
    if (wakePipe_[1] < 0)
        return;
    char b = 1;
    // The result can be ignored: when the non-blocking pipe is full, it already holds bytes that
    // will wake the thread.
    [[maybe_unused]] ssize_t n = write(wakePipe_[1], &b, 1);
}

bool X11ClipboardOwner::SetText(const std::string& text) {
    std::unique_lock<std::mutex> guard(lock_);
    if (started_ && !running_) {
        // The previous owner thread lost its display; start afresh.
        std::thread old = std::move(thread_);
        started_ = false;
        guard.unlock();
        if (old.joinable())
            old.join();
        guard.lock();
    }
    if (!started_) {
        // The pipe is made once and kept when a later call starts a new thread.
        if (wakePipe_[0] < 0 && pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        failed_ = false;
        started_ = true;
        running_ = true;
        thread_ = std::thread(&X11ClipboardOwner::Run, this);
    }
    pending_ = text;
    hasPending_ = true;
    // Lets one pass serve several callers. If calls 5 and 6 store their texts before the thread
    // wakes, it takes the text of 6 and reports 6, which satisfies both waits.
    unsigned long serial = ++requestSerial_;
    Wake();
    done_.wait_for(guard, kOwnerAnswerTime, [&] { return failed_ || doneSerial_ >= serial; });
    if (failed_) {
        // No display now; the next export tries again.
        std::thread thread = std::move(thread_);
        started_ = false;
        hasPending_ = false;
        guard.unlock();
        if (thread.joinable())
            thread.join();
        return false;
    }
    // A timeout also gives false, though the thread may still take the text later.
    return doneSerial_ >= serial && lastResult_;
}

void X11ClipboardOwner::Run() {
    XInitThreads();
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::lock_guard<std::mutex> guard(lock_);
        running_ = false;
        failed_ = true;
        done_.notify_all();
        return;
    }
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy, w, PropertyChangeMask);
    Atoms a{XInternAtom(dpy, "CLIPBOARD", False), XInternAtom(dpy, "TARGETS", False),
            XInternAtom(dpy, "UTF8_STRING", False), XInternAtom(dpy, "TEXT", False),
            XInternAtom(dpy, "QHD_CLIPBOARD_STAMP", False)};
    // A lost server must end this thread, not the process (Xlib's default exits).
    bool broken = false;
    XSetIOErrorExitHandler(
        dpy, [](Display*, void* flag) { *static_cast<bool*>(flag) = true; }, &broken);
    std::string current;
    for (;;) {
        XFlush(dpy);
        // Events that Xlib has already read do not make the socket readable, so the queue is
        // emptied before poll.
        while (!broken && XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == SelectionRequest)
                Answer(dpy, e.xselectionrequest, a, current);
            else if (e.type == SelectionClear)
                current.clear();
        }
        if (broken)
            break;
        XFlush(dpy);
        pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (!(fds[1].revents & POLLIN))
            continue;
        char drain[64];
        // Several wake bytes are drained in one go; the non-blocking read ends the loop once the
        // pipe is empty.
        while (read(wakePipe_[0], drain, sizeof drain) > 0) {
        }
        std::string text;
        unsigned long serial = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (quit_)
                break;
            if (!hasPending_)
                continue;
            // The text is taken under the lock, and the X calls that follow run without it.
            text.swap(pending_);
            hasPending_ = false;
            serial = requestSerial_;
        }
        XSetSelectionOwner(dpy, a.clipboard, w, ServerTime(dpy, w, a));
        // XSetSelectionOwner reports no result, so the server is asked who holds the selection
        // now. The served text changes only if that is our window.
        bool owned = XGetSelectionOwner(dpy, a.clipboard) == w;
        if (owned)
            current.swap(text);
        std::lock_guard<std::mutex> guard(lock_);
        doneSerial_ = serial;
        lastResult_ = owned;
        done_.notify_all();
    }
    std::lock_guard<std::mutex> guard(lock_);
    running_ = false;
    if (broken) {
        // The connection is unusable; its memory is given up rather than touched again.
        failed_ = true;
        done_.notify_all();
        return;
    }
    XDestroyWindow(dpy, w);
    XCloseDisplay(dpy);
}

} // namespace plat
