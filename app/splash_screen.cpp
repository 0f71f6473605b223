#include "app/splash_screen.h"

#include "app/startup_trace.h"
#include "base/pack.h"
#include "base/scramble.h"
#include "base/utf16.h"
#include "base/utilities.h"
#include "platform/draw/canvas.h"
#include "platform/draw/image.h"
#include "platform/draw/window_target.h"
#include "platform/window/window.h"
#include "toolkit/image/picture_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace app {

const SplashButtonSpec kSplashButtons[kSplashButtonCount] = {
    {u"splash_usb.png", 499, 345, 109, 67, kModeConnect, 1, 0, 0, true},
    {u"splash_wifi.png", 499, 417, 109, 67, kModeConnect, 1, 0, 1, true},
    {u"splash_iir.png", 616, 345, 109, 67, kModeNotChosen, 0, 0, 0, true},
    {u"splash_fir.png", 616, 417, 109, 67, kModeOffline, 2, 0, 0, true},
    {u"splash_rescue.png", 751, 345, 109, 67, kModeRescue, 1, 0, 0, true},
    {u"splash_peq.png", 751, 345, 109, 67, kModeOffline, 1, 0, 0, false},
    {u"splash_geq.png", 751, 417, 109, 67, kModeOffline, 1, 1, 0, false},
};

namespace {

std::atomic<bool> g_startFinished{false};

bool IsEqKind(int button) {
    return button == kSplashParametric || button == kSplashGraphic;
}

} // namespace

// ---- the buttons ----

SplashButtons::SplashButtons() {
    for (int b = 0; b < kSplashButtonCount; ++b) {
        visible_[b] = kSplashButtons[b].initiallyVisible;
        enabled_[b] = true;
        highlighted_[b] = false;
    }
}

int SplashButtons::HitTest(int32_t x, int32_t y) const {
    // The EQ-kind buttons overlap the rescue button and lie on top of it.
    static constexpr int kOrder[kSplashButtonCount] = {
        kSplashParametric, kSplashGraphic, kSplashUsb, kSplashWifi, kSplashIir, kSplashFir, kSplashRescue};
    for (int b : kOrder) {
        const SplashButtonSpec& s = kSplashButtons[b];
        if (visible_[b] && enabled_[b] && x >= s.x && x < s.x + s.width && y >= s.y && y < s.y + s.height)
            return b;
    }
    return -1;
}

bool SplashButtons::Click(int button, StartChoice* choice) {
    if (button < 0 || button >= kSplashButtonCount || !visible_[button] || !enabled_[button] || chosen_)
        return false;
    highlighted_[button] = true;
    if (button != kSplashIir && !IsEqKind(button))
        ShowEqKinds(false);
    const SplashButtonSpec& s = kSplashButtons[button];
    if (s.mode == kModeNotChosen) {
        ShowEqKinds(true);
        return false;
    }
    choice->Set(s.mode, s.firmwareType, s.graphicEq, s.link);
    highlighted_[button] = false;
    std::fill(std::begin(enabled_), std::end(enabled_), false);
    chosen_ = true;
    return true;
}

void SplashButtons::BackgroundReleased() {
    ShowEqKinds(false);
}

void SplashButtons::ShowEqKinds(bool show) {
    visible_[kSplashParametric] = visible_[kSplashGraphic] = show;
    // A sliver of the rescue button beside the EQ kinds would read as a broken picture.
    visible_[kSplashRescue] = !show;
}

// ---- the window (lives on the splash thread) ----

struct SplashScreen::SplashWindow {
    SplashScreen* owner = nullptr;
    plat::Hwnd hwnd = 0;
    plat::Surface background;
    plat::Surface eqBackground; // headed for the EQ kinds in the third column
    plat::Surface strips[kSplashButtonCount];
    plat::Surface picture;
    std::unique_ptr<plat::WindowTarget> target;
    SplashButtons buttons;
    int pressed = -1; // button held down, -1 none
    int hot = -1;     // button under the pointer, -1 none
    bool dragging = false;
    plat::Point dragStart{-1, -1};

    // The image pack, read and unscrambled once for all of the pictures; dropped once the last
    // of them is decoded.
    std::unique_ptr<uint8_t[]> pack;
    size_t packLength = 0;
    // The pictures as an earlier start decoded them for this pack (see toolkit::PictureStore);
    // null when there are none.
    std::shared_ptr<toolkit::PictureStore> store;
    uint64_t packSize = 0;
    uint64_t packHash = 0;
    // A picture came from its PNG: the file is written as the splash ends.
    bool decoded = false;

    static std::u16string KeyOf(const std::u16string& name) { return u"\\Image\\" + name; }

    // From the pictures kept decoded, else from the pack, else from the Image folder.
    plat::Surface LoadPicture(const std::u16string& name) {
        if (store) {
            const std::u16string key = KeyOf(name);
            for (const toolkit::StoredPicture& p : store->Pictures()) {
                if (p.key != key)
                    continue;
                plat::Surface kept = plat::Surface::OverPixels(p.pixels, p.width, p.height, p.stride, store);
                if (kept.Valid())
                    return kept;
            }
        }
        PackEntryView entry;
        if (pack && FindPackEntry(pack.get(), packLength, name, &entry) && entry.size > 0) {
            plat::Surface image = plat::DecodeImage(entry.data, static_cast<size_t>(entry.size));
            if (image.Valid()) {
                decoded = true;
                return image;
            }
        }
        return plat::LoadImageFile(Utf16ToUtf8(owner->programFolder_ + u"/Image/" + name));
    }

    // What the first picture shows: the background and the buttons.
    void LoadPictures() {
        uint8_t* raw = nullptr;
        const int64_t read = ReadWholeFile((owner->programFolder_ + u"/quentaHD.dat").c_str(), &raw);
        pack.reset(raw);
        packLength = read > 4 && pack ? static_cast<size_t>(read) : 0;
        if (packLength) {
            Unscramble(pack.get() + 4, packLength - 4);
            toolkit::PackHasher hasher;
            hasher.Add(pack.get(), packLength);
            packSize = hasher.Size();
            packHash = hasher.Value();
            store = toolkit::PictureStore::Open(owner->pictureStore_, packSize, packHash);
        } else {
            pack.reset();
        }
        background = LoadPicture(u"splash.png");
        for (int b = 0; b < kSplashButtonCount; ++b)
            strips[b] = LoadPicture(kSplashButtons[b].image);
    }

    // The EQ kinds' background, only shown after a click: decoded once the first picture is up.
    void LoadLaterPictures() {
        eqBackground = LoadPicture(u"splash_eq.png");
        pack.reset();
        packLength = 0;
    }

    // Keeps the pictures decoded from the pack for the next start (written as the splash ends,
    // when nobody waits for this thread).
    void SavePictures() const {
        if (!decoded || !packSize || owner->pictureStore_.empty())
            return;
        std::vector<toolkit::PictureToStore> pictures;
        auto add = [&](const std::u16string& name, const plat::Surface& image) {
            if (image.Valid())
                pictures.push_back({KeyOf(name), &image});
        };
        add(u"splash.png", background);
        add(u"splash_eq.png", eqBackground);
        for (int b = 0; b < kSplashButtonCount; ++b)
            add(kSplashButtons[b].image, strips[b]);
        toolkit::WritePictureStore(owner->pictureStore_, packSize, packHash, pictures);
    }

    // The background with every visible button in its state; black without a background.
    void Compose() {
        if (!picture.Valid())
            picture = plat::Surface(kSplashWidth, kSplashHeight);
        picture.Fill(0xFF000000);
        plat::Canvas canvas(picture);
        const bool eqKinds = buttons.Visible(kSplashParametric) && eqBackground.Valid();
        if (eqKinds)
            canvas.DrawImage(eqBackground, 0, 0);
        else if (background.Valid())
            canvas.DrawImage(background, 0, 0);
        for (int b = 0; b < kSplashButtonCount; ++b) {
            const SplashButtonSpec& s = kSplashButtons[b];
            if (!buttons.Visible(b) || !strips[b].Valid())
                continue;
            // Held down with the pointer still on it: pressed; else lit under the pointer or
            // once chosen. A strip without the pressed cell shows it lit.
            const bool down = pressed == b && hot == b && strips[b].Width() >= 3 * s.width;
            const bool lit = buttons.Highlighted(b) || pressed == b || hot == b;
            const float cell = static_cast<float>(s.width);
            const float at = down ? 2 * cell : lit ? cell : 0.0f;
            canvas.DrawImage(strips[b],
                             plat::RectF{static_cast<float>(s.x), static_cast<float>(s.y), cell,
                                         static_cast<float>(s.height)},
                             plat::RectF{at, 0.0f, cell, static_cast<float>(s.height)});
        }
    }

    void Redraw() {
        Compose();
        plat::InvalidateRect(hwnd, nullptr, false);
        plat::UpdateWindow(hwnd);
    }

    void Paint() {
        plat::PaintStruct ps;
        plat::BeginPaint(hwnd, &ps);
        if (!target) {
            const plat::NativeWindow native = plat::GetNativeWindow(hwnd);
            if (native.display)
                target = std::make_unique<plat::WindowTarget>(static_cast<Display*>(native.display),
                                                              native.window);
        }
        if (target && target->Valid() && picture.Valid()) {
            // Under a window manager the window may reach its size after the first paint made
            // the target; a target of the old size would clip every later paint to it.
            plat::Rect client;
            plat::GetClientRect(hwnd, &client);
            if (client.Width() != target->Width() || client.Height() != target->Height())
                target->Resize(client.Width(), client.Height());
            target->Present(picture, ps.rcPaint);
            target->Flush();
        }
        plat::EndPaint(hwnd, &ps);
    }

    // Centred on the screen at the background's size (100 x 100 without one). The window is
    // created there: a window created elsewhere and moved before its first show relies on the
    // window manager taking the move before the map, and a loaded one showed it at the corner.
    plat::Rect Placement() const {
        int32_t w = 100, h = 100;
        if (background.Valid() && background.Width() > 0) {
            w = background.Width();
            h = background.Height();
        }
        const int32_t left = (plat::GetSystemMetrics(plat::sm::CxScreen) - w) / 2;
        const int32_t top = (plat::GetSystemMetrics(plat::sm::CyScreen) - h) / 2;
        return plat::Rect{left, top, left + w, top + h};
    }

    void OnCreate() {
        const plat::Rect r = Placement();
        plat::SetWindowPos(hwnd, 0, r.left, r.top, r.Width(), r.Height(),
                           plat::swp::NoZOrder | plat::swp::NoActivate);
        picture = plat::Surface(r.Width(), r.Height());
        Compose();
        plat::SetTimer(hwnd, kSplashTimerId, kSplashTimerMs);
    }

    void OnButtonDown(int32_t x, int32_t y) {
        pressed = buttons.HitTest(x, y);
        if (pressed >= 0) {
            hot = pressed;
            plat::SetCapture(hwnd);
            Redraw();
            return;
        }
        dragging = true;
        dragStart = {x, y};
        plat::SetCapture(hwnd);
    }

    void OnButtonUp(int32_t x, int32_t y) {
        plat::ReleaseCapture();
        const int held = pressed;
        pressed = -1;
        if (held >= 0) {
            if (buttons.HitTest(x, y) == held)
                Choose(held);
            else
                Redraw();
            return;
        }
        dragging = false;
        dragStart = {-1, -1};
        buttons.BackgroundReleased();
        Redraw();
    }

    void Choose(int button) {
        hot = -1;
        if (!buttons.Click(button, owner->choice_)) {
            Redraw();
            return;
        }
        // The highlight shows for a moment before the buttons go inert.
        Compose();
        plat::Sleep(50);
        plat::SetCursor(plat::LoadCursor(plat::idc::Wait));
        Redraw();
    }

    // The button under the pointer shows highlighted; inert buttons (after a choice) do not.
    void SetHot(int button) {
        if (button == hot)
            return;
        hot = button;
        Redraw();
    }

    void OnMouseMove(int32_t x, int32_t y, plat::WParam keys) {
        if (!dragging) {
            SetHot(buttons.HitTest(x, y));
            plat::TrackMouseEvent(hwnd, plat::tme::Leave);
        }
        if (!dragging || keys != plat::mk::LButton)
            return;
        plat::Rect r;
        plat::GetWindowRect(hwnd, &r);
        int32_t left = r.left + x - dragStart.x;
        int32_t top = r.top + y - dragStart.y;
        // Stays wholly inside the virtual screen.
        const int32_t vx = plat::GetSystemMetrics(plat::sm::XVirtualScreen);
        const int32_t vy = plat::GetSystemMetrics(plat::sm::YVirtualScreen);
        const int32_t vw = plat::GetSystemMetrics(plat::sm::CxVirtualScreen);
        const int32_t vh = plat::GetSystemMetrics(plat::sm::CyVirtualScreen);
        left = std::max(vx, std::min(left, vx + vw - r.Width()));
        top = std::max(vy, std::min(top, vy + vh - r.Height()));
        plat::SetWindowPos(hwnd, 0, left, top, 0, 0,
                           plat::swp::NoSize | plat::swp::NoZOrder | plat::swp::NoActivate);
    }

    void OnTimer() {
        const bool finished = buttons.Chosen() && IsStartFinished();
        if (finished || owner->closeRequested_.load(std::memory_order_acquire)) {
            plat::KillTimer(hwnd, kSplashTimerId);
            plat::DestroyWindow(hwnd);
        }
    }

    static plat::LResult Proc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l) {
        namespace wm = plat::wm;
        if (msg == wm::NcCreate) {
            auto* cs = reinterpret_cast<plat::CreateStruct*>(l);
            plat::SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(cs->createParams));
            reinterpret_cast<SplashWindow*>(cs->createParams)->hwnd = hwnd;
            return plat::DefWindowProc(hwnd, msg, w, l);
        }
        auto* self = reinterpret_cast<SplashWindow*>(plat::GetWindowUserData(hwnd));
        if (!self)
            return plat::DefWindowProc(hwnd, msg, w, l);
        switch (msg) {
        case wm::Create:
            self->OnCreate();
            return 0;
        case wm::Paint:
            self->Paint();
            return 0;
        case wm::LButtonDown:
            self->OnButtonDown(plat::GetXLParam(l), plat::GetYLParam(l));
            return 0;
        case wm::LButtonUp:
            self->OnButtonUp(plat::GetXLParam(l), plat::GetYLParam(l));
            return 0;
        case wm::MouseMove:
            self->OnMouseMove(plat::GetXLParam(l), plat::GetYLParam(l), w);
            return 0;
        case wm::MouseLeave:
            self->SetHot(-1);
            return 0;
        case wm::Timer:
            if (w == kSplashTimerId)
                self->OnTimer();
            return 0;
        case wm::SetCursor:
            // After a choice the wait cursor shows until the splash closes.
            plat::SetCursor(plat::LoadCursor(self->buttons.Chosen() ? plat::idc::Wait : plat::idc::Arrow));
            return 1;
        case wm::KeyDown:
        case wm::KeyUp:
            return 0;
        case wm::SysKeyDown:
            // Alt+F4 closes the window even where no window manager turns it into a close.
            if (w == plat::vk::F1 + 3) {
                plat::SendMessage(hwnd, wm::SysCommand, plat::sc::Close, 0);
                return 0;
            }
            break;
        case wm::Destroy:
            self->target.reset();
            plat::PostQuitMessage(0);
            return 0;
        default:
            if (msg >= wm::App)
                return 0;
            break;
        }
        return plat::DefWindowProc(hwnd, msg, w, l);
    }
};

// ---- the thread ----

SplashScreen::SplashScreen(StartChoice* choice, std::u16string programFolder, std::string pictureStore)
    : choice_(choice), programFolder_(std::move(programFolder)), pictureStore_(std::move(pictureStore)) {
    try {
        thread_ = std::thread([this] { ThreadProc(); });
    } catch (const std::system_error&) {
        state_.store(SplashState::Failed, std::memory_order_release);
    }
}

SplashScreen::~SplashScreen() {
    RequestClose();
    Join();
}

void SplashScreen::RequestClose() {
    closeRequested_.store(true, std::memory_order_release);
    if (plat::Hwnd hwnd = window_.load(std::memory_order_acquire))
        plat::PostMessage(hwnd, plat::wm::Null, 0, 0); // wakes the loop; the timer sees the request
}

void SplashScreen::Join() {
    if (thread_.joinable())
        thread_.join();
}

void SplashScreen::SetStartFinished() {
    g_startFinished.store(true, std::memory_order_release);
}

bool SplashScreen::IsStartFinished() {
    return g_startFinished.load(std::memory_order_acquire);
}

void SplashScreen::ResetStartFinished() {
    g_startFinished.store(false, std::memory_order_release);
}

void SplashScreen::ThreadProc() {
    plat::WindowClass cls;
    cls.name = kSplashClassName;
    cls.style = plat::cs::DblClks | plat::cs::HRedraw | plat::cs::VRedraw;
    cls.proc = &SplashWindow::Proc;
    cls.cursor = plat::LoadCursor(plat::idc::Arrow);
    plat::WindowClass existing;
    if (!plat::RegisterClass(cls) && !plat::GetClassInfo(kSplashClassName, &existing)) {
        state_.store(SplashState::Failed, std::memory_order_release);
        return;
    }
    SplashWindow window;
    window.owner = this;
    window.LoadPictures();
    const plat::Rect place = window.Placement();
    const plat::Hwnd hwnd = plat::CreateWindowEx(
        0, kSplashClassName, "Quenta HD", plat::ws::Popup | plat::ws::ClipSiblings | plat::ws::ClipChildren,
        place.left, place.top, place.Width(), place.Height(), 0, 0, &window);
    if (!hwnd) {
        plat::UnregisterClass(kSplashClassName);
        state_.store(SplashState::Failed, std::memory_order_release);
        return;
    }
    window_.store(hwnd, std::memory_order_release);
    plat::ShowWindow(hwnd, plat::sw::Show);
    plat::UpdateWindow(hwnd);
    StartupPhase("splash");
    plat::SetFocus(hwnd);
    state_.store(SplashState::Shown, std::memory_order_release);
    window.LoadLaterPictures();

    plat::Msg msg;
    while (plat::GetMessage(&msg) > 0) {
        plat::TranslateMessage(&msg);
        plat::DispatchMessage(&msg);
    }
    if (plat::IsWindow(hwnd))
        plat::DestroyWindow(hwnd);
    window_.store(0, std::memory_order_release);
    plat::UnregisterClass(kSplashClassName);
    state_.store(SplashState::Closed, std::memory_order_release);
    window.SavePictures();
}

} // namespace app
