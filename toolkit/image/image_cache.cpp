#include "toolkit/image/image_cache.h"

namespace toolkit {

ImageKind ImageKindFromName(std::u16string_view) {
    return ImageKind::None;
}

ImageEntry::ImageEntry(ImageCache* cache, int32_t serial) : cache_(cache), serial_(serial) {}
void ImageEntry::GetSize(int32_t* width, int32_t* height) const {
    *width = width_;
    *height = height_;
}
void ImageEntry::SetStateCount(int32_t) {}
int32_t ImageEntry::FrameCount() const {
    return 0;
}
plat::SizeF ImageEntry::FrameSize(int32_t) const {
    return {};
}
void ImageEntry::SetScale(float, float) {}
void ImageEntry::GetScale(float* scaleX, float* scaleY) const {
    *scaleX = scaleX_;
    *scaleY = scaleY_;
}
bool ImageEntry::NeedsRebuild() const {
    return rebuild_;
}
void ImageEntry::Draw(bool, plat::Canvas&, int32_t, const plat::RectF*, const plat::RectF*) {}
plat::Surface ImageEntry::GetHBitmap() const {
    return {};
}
void ImageEntry::CutStatesLocked(int32_t) {}
void ImageEntry::RebuildScaledLocked() {}

ImageCache::ImageCache() = default;
ImageCache::~ImageCache() = default;
int32_t ImageCache::LoadPack(const std::u16string&) {
    return 0;
}
int32_t ImageCache::AddPackImage(const uint8_t*, size_t) {
    return 0;
}
ImageEntry* ImageCache::GetOrLoad(std::u16string_view, int32_t) {
    return nullptr;
}
ImageEntry* ImageCache::FindByKey(std::u16string_view) {
    return nullptr;
}
void ImageCache::SetScale(float, float) {}
ImageEntry* ImageCache::AddMemoryImage(std::u16string_view, const uint8_t*, size_t) {
    return nullptr;
}
int32_t ImageCache::LoadBundle(const std::u16string&, bool) {
    return 0;
}
int32_t ImageCache::Count() const {
    return 0;
}

} // namespace toolkit
