#pragma once
// The image cache: every skinned view draws from it. Each image is decoded once and
// kept for the program's life, cut into its states (a strip of equally wide states side
// by side) and kept as ready-made frames at the window's scale, so a paint is one copy.
//
// Images come from the image pack "quentaHD.dat" (all entries at once; any format the
// drawing layer decodes) or from PNG and BMP files named by the description.
//
// The start-up builds every frame of the program, most of them hidden, so the work is
// done when it is needed: a PNG pack entry keeps its bytes and its size from its header
// until it is first drawn (or its pixels are asked for), the states are cut when they are
// first used, and the scaled frames are made by the first scaled Draw. An entry whose
// header is sound but whose pixels do not decode draws nothing.
//
// Thread safety: the cache and its entries share one lock, so frames that paint on
// their own thread may use the cache while the GUI thread loads images or changes the
// scale. Entries are never removed before the cache, so an ImageEntry* stays valid.
// Lock order: the cache's lock is the innermost; while holding it the cache calls only
// the drawing layer, which takes no lock of its own. A decoding thread takes an entry's
// bytes under the lock, decodes them without it and hands the picture back under it.

#include "platform/draw/canvas.h"
#include "platform/draw/geometry.h"
#include "platform/draw/image.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace toolkit {

enum class ImageKind : int32_t {
    None = 0, // never kept
    Bmp = 1,  // a ".bmp" file
    Png = 2,  // a ".png" file
    Jpg = 3,  // ".jpg": only from memory (AddMemoryImage)
    Pack = 4, // an entry of the image pack, whatever its extension
    Emf = 5,  // ".emf": recognised, never loaded
};

// The kind a file name's extension (from its last point, without regard to case) gives.
ImageKind ImageKindFromName(std::u16string_view name);

// Exchanges bits 0-7 and 16-23 of a colour and clears bits 24-31.
constexpr uint32_t SwapRedBlue(uint32_t colour) {
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

class ImageCache;

class ImageEntry {
public:
    ImageEntry(const ImageEntry&) = delete;
    ImageEntry& operator=(const ImageEntry&) = delete;

    const std::u16string& Key() const { return key_; }
    ImageKind Kind() const { return kind_; }
    int32_t Serial() const { return serial_; }
    // Pixels of the whole image (all states).
    void GetSize(int32_t* width, int32_t* height) const;

    // Cuts the image into count states at natural size; 0 or less leaves no frames.
    void SetStateCount(int32_t count);
    int32_t FrameCount() const;
    // Size of one prepared frame; 0 x 0 when there is no such state.
    plat::SizeF FrameSize(int32_t state) const;

    // Takes both factors when either differs from the stored ones; the frames are then
    // rebuilt by the next scaled Draw.
    void SetScale(float scaleX, float scaleY);
    void GetScale(float* scaleX, float* scaleY) const;
    bool NeedsRebuild() const;

    // Draws state `state` onto the canvas. scaled: drawn at the window's scale (frames
    // are rebuilt first when the scale changed). source: part of one state in natural
    // pixels (null: the whole image's size); destination: target in device pixels (null:
    // the source); attributes: opacity and colour matrix. A state outside the frames draws
    // nothing.
    void Draw(bool scaled, plat::Canvas& canvas, int32_t state, const plat::RectF* source = nullptr,
              const plat::RectF* destination = nullptr, const plat::ImageAttributes& attributes = {});

    // The pixels are decoded (no kept bytes wait for a first draw).
    bool IsDecoded() const;
    // A new picture of the whole image on opaque black, owned by the caller; invalid for
    // an entry without a decoded image.
    plat::Surface GetHBitmap() const;

private:
    friend class ImageCache;
    ImageEntry(ImageCache* cache, int32_t serial);
    void CutStatesLocked(int32_t count);
    // Decodes kept bytes (or waits for the decoding thread that has them) and makes the
    // states a cut asked for.
    void PrepareLocked();
    void RebuildScaledLocked();
    // Frame `state` (in range): the image itself when its one state is all of it.
    const plat::Surface& FrameLocked(size_t state) const;
    void SetScaleLocked(float scaleX, float scaleY);

    ImageCache* cache_;
    std::u16string key_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t serial_ = 0;
    plat::Image image_;
    // The encoded picture while it is not decoded yet.
    std::vector<uint8_t> encoded_;
    // A decoding thread holds the encoded bytes; image_ is set when it is done.
    bool decoding_ = false;
    // Waiting in the decoding queue.
    bool queued_ = false;
    std::vector<plat::Surface> frames_;
    int32_t stateCount_ = 0;
    bool cutPending_ = false;
    // frames_ holds the states at natural size (not scaled ones).
    bool framesNatural_ = true;
    // frames_ holds one empty place: the frame is image_.
    bool wholeImage_ = false;
    float scaleX_ = 0;
    float scaleY_ = 0;
    ImageKind kind_ = ImageKind::None;
    bool rebuild_ = false;
    // The picture file holds these pixels.
    bool stored_ = false;
};

class ImageCache {
public:
    ImageCache();
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // Walks the pack and adds every entry that decodes; returns the number added.
    // *complete (when given) says whether the walk read every entry of the pack's count.
    int32_t LoadPack(const std::u16string& packPath, bool* complete = nullptr);
    // One whole unscrambled pack entry (name field, size field, data). 1 when an image
    // was added: the key "\Image\" + name + extension is new and the data decode.
    int32_t AddPackImage(const uint8_t* entryBytes, size_t length);

    // The image for path cut into stateCount states, loaded from a PNG or BMP file when
    // it is not in the cache yet; null when it cannot be had. The path is used as given:
    // a pack key in pack mode, a resolved file path otherwise.
    ImageEntry* GetOrLoad(std::u16string_view path, int32_t stateCount);
    // The entry whose key equals key without regard to ASCII case, else null.
    ImageEntry* FindByKey(std::u16string_view key);

    // Keeps the pack's pictures decoded in the file at path (see picture_store.h): LoadPack
    // takes the pictures that a file made for this very pack holds instead of decoding their
    // PNGs, and SavePictureStore writes every pack picture decoded by then, when any of them
    // is not in the file yet. Set before LoadPack; empty: no file.
    void UsePictureStore(std::string path);
    // True when the file was written.
    bool SavePictureStore();

    // Passes the factors to every entry.
    void SetScale(float scaleX, float scaleY);

    // Decodes bytes of a ".png", ".bmp" or ".jpg" name under its bare name; returns the
    // existing entry of that key, the new entry, or null.
    ImageEntry* AddMemoryImage(std::u16string_view name, const uint8_t* data, size_t size);
    // A flat bundle of records {name: 522 bytes UTF-16LE, size: int32, data}, the last 8
    // bytes a check (not compared); scrambled bodies are unscrambled first. Returns the
    // number of records that gave an entry.
    int32_t LoadBundle(const std::u16string& path, bool scrambled);

    int32_t Count() const;

    // Queues the entry's kept bytes for the cache's few decoding threads, so pictures that are
    // about to be drawn decode side by side while the caller goes on. A draw of an entry still
    // queued decodes it itself; a draw of one being decoded waits for it. FinishDecodes waits
    // until the queue is empty and no decode runs; the destructor ends the threads.
    void DecodeAhead(ImageEntry* entry);
    void FinishDecodes();
    // While on, GetOrLoad queues every undecoded entry it hands out: views ask for their
    // pictures when they are made, well before the first paint draws them.
    void SetDecodeOnRequest(bool on);

private:
    friend class ImageEntry;
    ImageEntry* FindLocked(std::u16string_view key);
    ImageEntry* KeepLocked(std::unique_ptr<ImageEntry> entry);
    ImageEntry* AddDecodedLocked(std::u16string key, ImageKind kind, const uint8_t* data, size_t size);
    // A PNG whose header gives a size the decoder takes, kept undecoded; null otherwise.
    ImageEntry* AddEncodedPngLocked(std::u16string key, ImageKind kind, const uint8_t* data, size_t size);
    void QueueDecodeLocked(ImageEntry* entry);
    void DecodeLoop();
    void TakeStoredPictures(uint64_t packSize, uint64_t packHash);

    mutable std::mutex lock_;
    std::vector<std::unique_ptr<ImageEntry>> entries_;
    std::unordered_map<std::u16string, ImageEntry*> byFoldedKey_;
    int32_t nextSerial_ = 1;
    // The decoding queue and its threads, all under lock_. changed_ is signalled when an entry
    // is queued, a decode ends or the threads are to stop.
    std::condition_variable changed_;
    std::deque<ImageEntry*> decodeQueue_;
    int32_t decodesRunning_ = 0;
    bool decodeOnRequest_ = false;
    bool stopDecoders_ = false;
    std::vector<std::thread> decoders_;
    // The picture file, and the pack it is for once a whole pack was read.
    std::string storePath_;
    bool packRead_ = false;
    uint64_t packSize_ = 0;
    uint64_t packHash_ = 0;
};

} // namespace toolkit
