/*
 * Holds pictures under case-folded keys and hands out frames of them, cut side by side into states
 * and scaled on demand. A picture comes from a file, a pack, a bundle or memory; pack PNGs stay
 * encoded until a draw, a decoder thread or a stored copy of the pixels supplies the image. One
 * cache-wide mutex guards the entries and the decode queue, and methods ending in Locked expect it
 * to be held already. A draw first prepares the entry (wait or decode, then cut), then rescales
 * its frames if the scale has changed. To reuse stored pixels, set the store path before loading
 * the pack, and save once pictures have been decoded.
 */
#include "toolkit/image/image_cache.h"

#include "base/ascii_case.h"
#include "base/pack.h"
#include "base/scramble.h"
#include "base/utilities.h"
#include "toolkit/image/picture_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <system_error>

namespace toolkit {

namespace {

// A scaled frame beyond this side is a damaged scale factor, not a window.
constexpr float kMaxFrameSide = 32768;
// A bundle record is this name field, a four-byte size and then that many picture bytes.
constexpr size_t kBundleNameBytes = 522;
constexpr size_t kBundleCheckBytes = 8;
// The largest picture the decoder takes.
constexpr uint32_t kMaxDecodedSide = 32768;
// Bounds the area separately from the sides: 8192 x 8192 is exactly 67,108,864 pixels and passes,
// while 32768 x 32768 passes the side check and fails here.
constexpr uint64_t kMaxDecodedPixels = uint64_t(1) << 26;

// Both inserting and finding go through this, so keys that differ only in ASCII case name the same
// entry. The entry itself keeps the spelling it was added with.
std::u16string Folded(std::u16string_view key) {
    std::u16string folded(key);
    for (char16_t& c : folded) {
        c = AsciiLower(c);
    }
    return folded;
}

// Rounds up, so a side of 15 at scale 1.25 gives 18.75 and then 19. The negated test also turns a
// NaN scale into 0, and the cap is applied before the cast because converting an out-of-range
// float to an integer is undefined.
int32_t ScaledSide(int32_t side, float scale) {
    float scaled = std::ceil(static_cast<float>(side) * scale);
    if (!(scaled >= 1)) {
        return 0;
    }
    return static_cast<int32_t>(std::min(scaled, kMaxFrameSide));
}

// The bytes 00 00 01 00 give 256. The first byte is widened to unsigned before the shift, since
// shifting it as an int could reach the sign bit.
uint32_t BigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The size a PNG's header declares, when the decoder would take a picture of that size.
bool PngHeaderSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
    // A PNG starts with an 8-byte signature, a 4-byte chunk length and the chunk name at offset
    // 12; width and height follow at 16 and 20, hence the minimum of 24 bytes.
    if (plat::SniffImageFormat(data, size) != plat::ImageFormat::Png || size < 24 ||
        std::memcmp(data + 12, "IHDR", 4) != 0) {
        return false;
    }
    uint32_t w = BigEndian32(data + 16), h = BigEndian32(data + 20);
    if (w == 0 || h == 0 || w > kMaxDecodedSide || h > kMaxDecodedSide ||
        static_cast<uint64_t>(w) * h > kMaxDecodedPixels) {
        return false;
    }
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

} // namespace

// Only the text from the last dot on counts: "a.b.PNG" is Png, while "photo.jpeg" and a name
// without a dot are None. The content is not looked at.
ImageKind ImageKindFromName(std::u16string_view name) {
    size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos) {
        return ImageKind::None;
    }
    std::u16string_view ext = name.substr(dot);
    if (AsciiEqualNoCase<char16_t>(ext, u".bmp")) {
        return ImageKind::Bmp;
    }
    if (AsciiEqualNoCase<char16_t>(ext, u".png")) {
        return ImageKind::Png;
    }
    if (AsciiEqualNoCase<char16_t>(ext, u".jpg")) {
        return ImageKind::Jpg;
    }
    if (AsciiEqualNoCase<char16_t>(ext, u".emf")) {
        return ImageKind::Emf;
    }
    return ImageKind::None;
}

// ---- ImageEntry ----

ImageEntry::ImageEntry(ImageCache* cache, int32_t serial) : cache_(cache), serial_(serial) {}

// Gives the natural size, which is known from the header even before the pixels are decoded, so
// this starts no decode and waits for none.
void ImageEntry::GetSize(int32_t* width, int32_t* height) const {
    std::lock_guard<std::mutex> hold(cache_->lock_);
    *width = width_;
    *height = height_;
}

void ImageEntry::SetStateCount(int32_t count) {
    std::lock_guard<std::mutex> hold(cache_->lock_);
    CutStatesLocked(count);
}

// Entries are made only by the cache and never const: preparing them on demand from a
// const accessor fills in what the entry stood for all along.
int32_t ImageEntry::FrameCount() const {
    std::lock_guard<std::mutex> hold(cache_->lock_);
    // May decode the picture here or wait for a decoder thread. The count is 0 when there are no
    // valid pixels, when the state count is not positive, or when the picture is narrower than its
    // number of states.
    const_cast<ImageEntry*>(this)->PrepareLocked();
    return static_cast<int32_t>(frames_.size());
}

// Frames are scaled only inside a scaled Draw, so after SetScale this still reports the old frame
// size until that draw happens. A state out of range gives an empty size.
plat::SizeF ImageEntry::FrameSize(int32_t state) const {
    std::lock_guard<std::mutex> hold(cache_->lock_);
    const_cast<ImageEntry*>(this)->PrepareLocked();
    if (state < 0 || static_cast<size_t>(state) >= frames_.size()) {
        return {};
    }
    const plat::Surface& frame = FrameLocked(static_cast<size_t>(state));
    return {static_cast<float>(frame.Width()), static_cast<float>(frame.Height())};
}

void ImageEntry::SetScale(float scaleX, float scaleY) {
    std::lock_guard<std::mutex> hold(cache_->lock_);
    SetScaleLocked(scaleX, scaleY);
}

// Only marks the frames as out of date. Setting the same scale again changes nothing, which spares
// a costly rescale.
void ImageEntry::SetScaleLocked(float scaleX, float scaleY) {
    if (scaleX != scaleX_ || scaleY != scaleY_) {
        scaleX_ = scaleX;
        scaleY_ = scaleY;
        rebuild_ = true;
    }
}

void ImageEntry::GetScale(float* scaleX, float* scaleY) const {
    std::lock_guard<std::mutex> hold(cache_->lock_);
    *scaleX = scaleX_;
    *scaleY = scaleY_;
}

bool ImageEntry::NeedsRebuild() const {
    std::lock_guard<std::mutex> hold(cache_->lock_);
    return rebuild_;
}

// Only remembered: the states are cut when they are first used.
void ImageEntry::CutStatesLocked(int32_t count) {
    // States already scaled are cut again at their natural size: the next scaled draw scales
    // them again, or a view made later would leave every view of this picture unscaled.
    rebuild_ = rebuild_ || !framesNatural_;
    frames_.clear();
    wholeImage_ = false;
    stateCount_ = count;
    // PrepareLocked does the cutting later, so this works just as well on an entry whose picture
    // is still encoded.
    cutPending_ = true;
}

// States lie side by side; columns left over at the right are never shown.
void ImageEntry::PrepareLocked() {
    if (decoding_) {
        // The caller holds the cache's lock; the wait gives it up until the picture is in.
        std::unique_lock<std::mutex> held(cache_->lock_, std::adopt_lock);
        // The condition variable is shared by draws, decoder threads and FinishDecodes, so a
        // wake-up may be meant for another waiter; the entry's own flag decides.
        cache_->changed_.wait(held, [this] { return !decoding_; });
        // Leaves the mutex locked and gives it back to the caller's guard. Without this the mutex
        // would be unlocked twice.
        held.release();
    }
    // Also reached for an entry that is still queued: the picture is decoded here, and the decoder
    // thread later finds no bytes and skips it.
    if (!encoded_.empty()) {
        plat::Image image = plat::DecodeImage(encoded_.data(), encoded_.size());
        // Frees the memory whether or not the decode worked, so a broken picture is not decoded
        // again on each draw.
        std::vector<uint8_t>().swap(encoded_);
        // Pixels that do not match the size the header gave are as good as none.
        if (image.Valid() && image.Width() == width_ && image.Height() == height_) {
            image_ = std::move(image);
        }
    }
    if (!cutPending_) {
        return;
    }
    cutPending_ = false;
    frames_.clear();
    framesNatural_ = true;
    wholeImage_ = false;
    if (stateCount_ <= 0 || !image_.Valid()) {
        return;
    }
    // A single state is the whole image: no copy of it is made.
    if (stateCount_ == 1) {
        // An empty placeholder that makes the frame count 1; FrameLocked hands out the image
        // itself instead.
        frames_.emplace_back();
        wholeImage_ = true;
        return;
    }
    // A width of 100 with 3 states gives 33 columns each, starting at 0, 33 and 66. A width of 3
    // with 4 states gives 0, and so no frames.
    int32_t stateWidth = width_ / stateCount_;
    if (stateWidth <= 0) {
        return;
    }
    frames_.reserve(static_cast<size_t>(stateCount_));
    for (int32_t i = 0; i < stateCount_; ++i) {
        frames_.push_back(image_.Crop(plat::Rect{i * stateWidth, 0, (i + 1) * stateWidth, height_}));
    }
}

// Each state is scaled on its own, with its edges mirrored, so no neighbour bleeds in. At a
// scale that keeps the size the states are the frames.
void ImageEntry::RebuildScaledLocked() {
    rebuild_ = false;
    size_t n = frames_.size();
    if (n == 0) {
        return;
    }
    // Taken from the picture and not from the frames, which may already have been scaled by an
    // earlier call.
    int32_t stateWidth = width_ / static_cast<int32_t>(n);
    int32_t scaledWidth = ScaledSide(stateWidth, scaleX_);
    int32_t scaledHeight = ScaledSide(height_, scaleY_);
    bool sameSize = scaledWidth == stateWidth && scaledHeight == height_;
    // Frames that were scaled before must still be cut anew when the scale returns to natural
    // size, so an equal size alone is not enough to stop here.
    if (sameSize && framesNatural_) {
        return;
    }
    std::vector<plat::Surface> scaled;
    scaled.reserve(n);
    plat::ImageAttributes mirror;
    mirror.mirrorEdges = true;
    bool whole = n == 1;
    for (size_t i = 0; i < n; ++i) {
        auto left = static_cast<int32_t>(i) * stateWidth;
        plat::Surface cut;
        // A single state is drawn straight from the image. At natural size its empty cut is only a
        // placeholder again, with wholeImage_ set below.
        if (!whole) {
            // Natural frames can be moved out because the whole list is replaced at the end.
            // Scaled ones are cut from the original picture again, so going from 1.5 to 2 does not
            // resample pixels that were already resampled.
            cut = framesNatural_ ? std::move(frames_[i])
                                 : image_.Crop(plat::Rect{left, 0, left + stateWidth, height_});
        }
        if (sameSize) {
            scaled.push_back(std::move(cut));
            continue;
        }
        const plat::Surface& state = whole ? image_ : cut;
        plat::Surface frame(scaledWidth, scaledHeight);
        if (frame.Valid() && state.Valid()) {
            plat::Canvas canvas(frame);
            canvas.SetInterpolation(plat::Interpolation::Bicubic);
            canvas.DrawImage(
                state, plat::RectF{0, 0, static_cast<float>(scaledWidth), static_cast<float>(scaledHeight)},
                plat::RectF{0, 0, static_cast<float>(stateWidth), static_cast<float>(height_)}, mirror);
        }
        // Added even when the surface could not be made, so the later states keep their index;
        // Draw checks each frame before using it.
        scaled.push_back(std::move(frame));
    }
    frames_ = std::move(scaled);
    framesNatural_ = sameSize;
    wholeImage_ = sameSize && whole;
}

// The caller must have checked the state against the frame count.
const plat::Surface& ImageEntry::FrameLocked(size_t state) const {
    return wholeImage_ ? image_ : frames_[state];
}

// Both rectangles are given in natural pixels. A missing source means the full width and height of
// the picture, and a missing destination copies the source before it is scaled. An entry without a
// usable frame draws nothing.
void ImageEntry::Draw(bool scaled, plat::Canvas& canvas, int32_t state, const plat::RectF* source,
                      const plat::RectF* destination, const plat::ImageAttributes& attributes) {
    std::lock_guard<std::mutex> hold(cache_->lock_);
    plat::RectF src =
        source ? *source : plat::RectF{0, 0, static_cast<float>(width_), static_cast<float>(height_)};
    plat::RectF dst = destination ? *destination : src;
    PrepareLocked();
    if (scaled && rebuild_) {
        RebuildScaledLocked();
    }
    // Scaled frames have scaled coordinates, so at 1.5 a source of 20 x 10 at the origin becomes
    // 30 x 15. The destination stays as given.
    if (scaled) {
        src.x *= scaleX_;
        src.width *= scaleX_;
        src.y *= scaleY_;
        src.height *= scaleY_;
    }
    if (kind_ == ImageKind::Jpg || kind_ == ImageKind::Emf) {
        return;
    }
    if (state < 0 || static_cast<size_t>(state) >= frames_.size()) {
        return;
    }
    const plat::Surface& frame = FrameLocked(static_cast<size_t>(state));
    if (frame.Valid()) {
        canvas.DrawImage(frame, dst, src, attributes);
    }
}

// Looks without decoding or waiting. It is also false while a decoder thread works, since the
// bytes have been taken out by then and the image is not in yet.
bool ImageEntry::IsDecoded() const {
    std::lock_guard<std::mutex> hold(cache_->lock_);
    return encoded_.empty() && image_.Valid();
}

// Returns a new surface with the whole picture at natural size, whatever its states and scale.
plat::Surface ImageEntry::GetHBitmap() const {
    std::lock_guard<std::mutex> hold(cache_->lock_);
    const_cast<ImageEntry*>(this)->PrepareLocked();
    if (!image_.Valid()) {
        return {};
    }
    plat::Surface copy(width_, height_);
    if (copy.Valid()) {
        // The picture is drawn over this, so its transparent parts show the fill colour.
        copy.Fill(0xFF000000);
        plat::Canvas canvas(copy);
        canvas.DrawImage(image_, 0, 0);
    }
    return copy;
}

// ---- ImageCache ----

ImageCache::ImageCache() = default;

// The flag is set under the lock so that a decoder about to sleep cannot miss the wake-up. The
// joins come after the lock is released, because the threads need it to see the flag. A decode in
// progress is finished first; entries still queued are dropped.
ImageCache::~ImageCache() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopDecoders_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : decoders_)
        t.join();
}

// Returns without waiting for the picture. An entry that is already decoded or already queued is
// left as it is.
void ImageCache::DecodeAhead(ImageEntry* entry) {
    if (!entry)
        return;
    std::lock_guard<std::mutex> hold(lock_);
    QueueDecodeLocked(entry);
}

// Takes effect in later GetOrLoad calls that find an existing entry; nothing is queued here.
void ImageCache::SetDecodeOnRequest(bool on) {
    std::lock_guard<std::mutex> hold(lock_);
    decodeOnRequest_ = on;
}

// Starts the threads when the first picture is queued. An entry being decoded has no bytes left,
// so it cannot be queued a second time.
void ImageCache::QueueDecodeLocked(ImageEntry* entry) {
    if (entry->encoded_.empty() || entry->queued_)
        return;
    if (decoders_.empty()) {
        // A few threads: the GUI thread, the description reader and the font loader run too.
        const unsigned cores = std::thread::hardware_concurrency();
        // An unknown core count is reported as 0 and gives one thread, as do 1 and 2 cores; 4 or
        // more give three.
        const unsigned count = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 3u);
        try {
            for (unsigned i = 0; i < count; ++i)
                decoders_.emplace_back([this] { DecodeLoop(); });
        } catch (const std::system_error&) {
            // Fewer threads, or none: then the first draw decodes it.
        }
        // Without a thread nothing would ever empty the queue, and FinishDecodes would wait
        // forever.
        if (decoders_.empty())
            return;
    }
    entry->queued_ = true;
    decodeQueue_.push_back(entry);
    // Waking a single waiter could pick a draw or FinishDecodes and leave the decoders asleep.
    changed_.notify_all();
}

void ImageCache::DecodeLoop() {
    std::unique_lock<std::mutex> held(lock_);
    for (;;) {
        changed_.wait(held, [this] { return stopDecoders_ || !decodeQueue_.empty(); });
        // Tested before the queue is touched, so stopping wins over pictures still waiting.
        if (stopDecoders_)
            return;
        ImageEntry* entry = decodeQueue_.front();
        decodeQueue_.pop_front();
        entry->queued_ = false;
        // A draw may have decoded it meanwhile; FinishDecodes may wait for the queue to empty.
        if (entry->encoded_.empty()) {
            changed_.notify_all();
            continue;
        }
        // The bytes leave the entry while the lock is held, so the decode below can run unlocked
        // without touching the entry. The decoding_ flag makes a draw wait in that time, when the
        // entry has neither bytes nor pixels.
        std::vector<uint8_t> bytes = std::move(entry->encoded_);
        entry->encoded_.clear();
        entry->decoding_ = true;
        // Raised under the same lock that took the entry off the queue, so FinishDecodes cannot
        // see an empty queue and a zero count while this picture is in hand.
        ++decodesRunning_;
        held.unlock();
        plat::Image image = plat::DecodeImage(bytes.data(), bytes.size());
        std::vector<uint8_t>().swap(bytes);
        held.lock();
        // Pixels that do not match the size the header gave are as good as none, as in a draw.
        if (image.Valid() && image.Width() == entry->width_ && image.Height() == entry->height_)
            entry->image_ = std::move(image);
        entry->decoding_ = false;
        --decodesRunning_;
        // Wakes draws waiting for this picture as well as FinishDecodes.
        changed_.notify_all();
    }
}

// Waits for queued and running decodes only; pictures that were never queued stay encoded. It
// takes the lock itself, so it must not be called with the lock held.
void ImageCache::FinishDecodes() {
    std::unique_lock<std::mutex> held(lock_);
    changed_.wait(held, [this] { return decodeQueue_.empty() && decodesRunning_ == 0; });
}

int32_t ImageCache::Count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int32_t>(entries_.size());
}

ImageEntry* ImageCache::FindLocked(std::u16string_view key) {
    auto it = byFoldedKey_.find(Folded(key));
    return it == byFoldedKey_.end() ? nullptr : it->second;
}

ImageEntry* ImageCache::FindByKey(std::u16string_view key) {
    std::lock_guard<std::mutex> hold(lock_);
    return FindLocked(key);
}

// Callers look the key up first: emplace would leave an existing entry in the map, and the new one
// could not be found by its key. The entry pointers handed out stay good because no method here
// removes an entry.
ImageEntry* ImageCache::KeepLocked(std::unique_ptr<ImageEntry> entry) {
    ImageEntry* kept = entry.get();
    byFoldedKey_.emplace(Folded(kept->key_), kept);
    entries_.push_back(std::move(entry));
    return kept;
}

ImageEntry* ImageCache::AddDecodedLocked(std::u16string key, ImageKind kind, const uint8_t* data,
                                         size_t size) {
    // The serial is used up even if the decode fails, so serials can have gaps.
    auto entry = std::unique_ptr<ImageEntry>(new ImageEntry(this, nextSerial_++));
    plat::Image image = plat::DecodeImage(data, size);
    if (!image.Valid() || image.Width() <= 0 || image.Height() <= 0) {
        return nullptr;
    }
    entry->key_ = std::move(key);
    entry->width_ = image.Width();
    entry->height_ = image.Height();
    entry->image_ = std::move(image);
    entry->kind_ = kind;
    // Entries from memory start without a scale: the host view sets the window's one.
    entry->scaleX_ = entry->scaleY_ = 0;
    return KeepLocked(std::move(entry));
}

// Copies the bytes and trusts the header for the size, which the decode checks later. It returns
// null without adding anything if the data is not a PNG of acceptable size.
ImageEntry* ImageCache::AddEncodedPngLocked(std::u16string key, ImageKind kind, const uint8_t* data,
                                            size_t size) {
    int32_t width = 0, height = 0;
    if (!PngHeaderSize(data, size, &width, &height)) {
        return nullptr;
    }
    auto entry = std::unique_ptr<ImageEntry>(new ImageEntry(this, nextSerial_++));
    entry->key_ = std::move(key);
    entry->width_ = width;
    entry->height_ = height;
    entry->encoded_.assign(data, data + size);
    entry->kind_ = kind;
    entry->scaleX_ = entry->scaleY_ = 0;
    return KeepLocked(std::move(entry));
}

// An entry is shared by everyone who asks for its path, so each call cuts the states anew with the
// count given last. A file not yet held is read and decoded right here, under the lock.
ImageEntry* ImageCache::GetOrLoad(std::u16string_view path, int32_t stateCount) {
    std::lock_guard<std::mutex> hold(lock_);
    if (ImageEntry* found = FindLocked(path)) {
        found->CutStatesLocked(stateCount);
        if (decodeOnRequest_)
            QueueDecodeLocked(found);
        return found;
    }
    auto entry = std::unique_ptr<ImageEntry>(new ImageEntry(this, nextSerial_++));
    entry->scaleX_ = entry->scaleY_ = 1;
    std::u16string key(path);
    ImageKind kind = ImageKindFromName(key);
    // Jpg and Emf files are recognised but not loaded.
    if ((kind != ImageKind::Png && kind != ImageKind::Bmp) || !FileExists(key.c_str())) {
        return nullptr;
    }
    plat::ImageFormat format = plat::ImageFormat::Unknown;
    plat::Image image = plat::LoadImageFile(NativePath(key.c_str()), &format);
    // A .bmp name must hold an actual BMP, while a .png name may hold any format the loader
    // accepts.
    if (!image.Valid() || image.Width() <= 0 || image.Height() <= 0 ||
        (kind == ImageKind::Bmp && format != plat::ImageFormat::Bmp)) {
        return nullptr;
    }
    entry->key_ = std::move(key);
    entry->width_ = image.Width();
    entry->height_ = image.Height();
    entry->image_ = std::move(image);
    entry->kind_ = kind;
    entry->CutStatesLocked(stateCount);
    return KeepLocked(std::move(entry));
}

// Returns 1 if the picture was added and 0 if it was refused or its key is already taken.
int32_t ImageCache::AddPackImage(const uint8_t* entryBytes, size_t length) {
    if (!entryBytes || length < kPackHeadBytes) {
        return 0;
    }
    std::u16string name = PackEntryKey(PackEntryName(entryBytes));
    int32_t size = PackEntrySize(entryBytes);
    // The first check ensures that length is at least the head size, so the subtraction cannot
    // wrap.
    if (name.empty() || size <= 0 || static_cast<size_t>(size) > length - kPackHeadBytes) {
        return 0;
    }
    std::u16string key = u"\\Image\\" + name;
    std::lock_guard<std::mutex> hold(lock_);
    if (FindLocked(key)) {
        return 0; // the first entry of a name wins
    }
    const uint8_t* data = entryBytes + kPackHeadBytes;
    // The program's own pack holds PNGs: those wait for their first use.
    if (AddEncodedPngLocked(key, ImageKind::Pack, data, static_cast<size_t>(size))) {
        return 1;
    }
    // The key is moved only here, since the attempt above needed its own copy.
    return AddDecodedLocked(std::move(key), ImageKind::Pack, data, static_cast<size_t>(size)) ? 1 : 0;
}

int32_t ImageCache::LoadPack(const std::u16string& packPath, bool* complete) {
    PackHasher hasher;
    bool whole = false;
    const int32_t added = WalkPack(
        packPath.c_str(),
        [this, &hasher](const uint8_t* entry, size_t length) {
            // Refused entries are hashed too, so the value describes the pack itself and not what
            // was taken from it.
            hasher.Add(entry, length);
            return AddPackImage(entry, length) == 1;
        },
        INT32_MAX, &whole);
    if (complete)
        *complete = whole;
    // The hash of a pack that was only partly read would not identify it, so the store is used
    // only after a complete walk.
    if (whole && !storePath_.empty())
        TakeStoredPictures(hasher.Size(), hasher.Value());
    return added;
}

void ImageCache::UsePictureStore(std::string path) {
    std::lock_guard<std::mutex> hold(lock_);
    storePath_ = std::move(path);
}

// Gives pack entries their pixels from an earlier run's file, matched by key and size. Entries
// without a match keep their bytes and are decoded as usual.
void ImageCache::TakeStoredPictures(uint64_t packSize, uint64_t packHash) {
    std::shared_ptr<PictureStore> store = PictureStore::Open(storePath_, packSize, packHash);
    std::lock_guard<std::mutex> hold(lock_);
    // Recorded even when no store could be opened, because SavePictureStore needs these values to
    // write one.
    packRead_ = true;
    packSize_ = packSize;
    packHash_ = packHash;
    if (!store)
        return;
    for (const StoredPicture& picture : store->Pictures()) {
        ImageEntry* entry = FindLocked(picture.key);
        // An entry in the middle of a decode is passed over, as its thread is about to set the
        // image itself.
        if (!entry || entry->kind_ != ImageKind::Pack || entry->decoding_ || entry->width_ != picture.width ||
            entry->height_ != picture.height)
            continue;
        if (entry->encoded_.empty()) {
            // Decoded as the pack was read (not a PNG): the file holds the same pixels.
            entry->stored_ = entry->image_.Valid();
            continue;
        }
        plat::Image image =
            plat::Surface::OverPixels(picture.pixels, picture.width, picture.height, picture.stride, store);
        if (!image.Valid())
            continue;
        entry->image_ = std::move(image);
        // With the bytes gone no draw decodes this picture, and a decoder thread that finds it
        // queued skips it.
        std::vector<uint8_t>().swap(entry->encoded_);
        entry->stored_ = true;
    }
}

// Returns true only when a file was written. FinishDecodes must run before the lock is taken,
// since it locks the same mutex.
bool ImageCache::SavePictureStore() {
    FinishDecodes();
    std::lock_guard<std::mutex> hold(lock_);
    if (storePath_.empty() || !packRead_)
        return false;
    std::vector<PictureToStore> pictures;
    std::vector<ImageEntry*> saved;
    bool news = false;
    // Pictures never decoded are left out rather than decoded for the purpose, as are those with
    // an overlong key or a row stride other than the standard one for their width.
    for (const auto& entry : entries_) {
        if (entry->kind_ != ImageKind::Pack || !entry->encoded_.empty() || !entry->image_.Valid() ||
            entry->key_.size() > kPictureStoreKeyUnits ||
            entry->image_.Stride() != plat::Surface::StrideFor(entry->image_.Width()))
            continue;
        pictures.push_back({entry->key_, &entry->image_});
        saved.push_back(entry.get());
        news = news || !entry->stored_;
    }
    // One picture not yet stored is enough to write the file again, and it then holds the whole
    // list: with 40 stored and 1 new, 41 are written.
    if (!news || !WritePictureStore(storePath_, packSize_, packHash_, pictures))
        return false;
    // Marked only after a successful write, so a failed one is tried again on the next call.
    for (ImageEntry* entry : saved)
        entry->stored_ = true;
    return true;
}

// Reaches only the entries present now. Those added later start at 1 from a file and at 0 from
// memory or a pack.
void ImageCache::SetScale(float scaleX, float scaleY) {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& entry : entries_) {
        entry->SetScaleLocked(scaleX, scaleY);
    }
}

// A name already held returns the existing entry unchanged and ignores the data, so the call also
// works as a lookup with null data.
ImageEntry* ImageCache::AddMemoryImage(std::u16string_view name, const uint8_t* data, size_t size) {
    ImageKind kind = ImageKindFromName(name);
    if (kind != ImageKind::Png && kind != ImageKind::Bmp && kind != ImageKind::Jpg) {
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (ImageEntry* found = FindLocked(name)) {
        return found;
    }
    if (!data || size == 0) {
        return nullptr;
    }
    return AddDecodedLocked(std::u16string(name), kind, data, size);
}

int32_t ImageCache::LoadBundle(const std::u16string& path, bool scrambled) {
    uint8_t* raw = nullptr;
    int64_t length = ReadWholeFile(path.c_str(), &raw);
    // Takes ownership before the checks, so the early return frees the buffer too.
    std::unique_ptr<uint8_t[]> data(raw);
    if (length <= static_cast<int64_t>(kBundleCheckBytes) || !data) {
        return 0;
    }
    size_t body = static_cast<size_t>(length) - kBundleCheckBytes;
    // The body gets the byte step and then the bit step; the trailing bytes are handled as a
    // separate run with the byte step alone.
    if (scrambled) {
        UnscrambleBytes(data.get(), body);
        UnscrambleBits(data.get(), body);
        UnscrambleBytes(data.get() + body, kBundleCheckBytes);
    }
    int32_t added = 0;
    size_t cursor = 0;
    // The size check below keeps the cursor from passing the body's end, so this subtraction
    // cannot wrap.
    while (body - cursor >= kBundleNameBytes + 4) {
        const uint8_t* record = data.get() + cursor;
        std::u16string name = PackEntryName(record);
        const uint8_t* sizeField = record + kBundleNameBytes;
        // Little-endian: the bytes 10 27 00 00 give 10000. A top byte of 80 or more gives a
        // negative size, which ends the walk.
        auto size = static_cast<int32_t>(static_cast<uint32_t>(sizeField[0]) | sizeField[1] << 8 |
                                         sizeField[2] << 16 | static_cast<uint32_t>(sizeField[3]) << 24);
        size_t headEnd = cursor + kBundleNameBytes + 4;
        // Without a valid size the start of the next record is unknown. Pictures already taken
        // from the bundle are kept.
        if (size < 0 || static_cast<size_t>(size) > body - headEnd) {
            break;
        }
        if (size > 0 && !name.empty()) {
            // Folders are dropped, so "ui\ok.png" is kept as "ok.png"; if two folders hold the
            // same name, the first one stays.
            size_t slash = name.rfind(u'\\');
            std::u16string bare = slash == std::u16string::npos ? name : name.substr(slash + 1);
            added += AddMemoryImage(bare, data.get() + headEnd, static_cast<size_t>(size)) ? 1 : 0;
        }
        cursor = headEnd + static_cast<size_t>(size);
    }
    return added;
}

} // namespace toolkit
