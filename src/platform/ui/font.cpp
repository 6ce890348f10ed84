/*
 * Reads a TrueType file into memory, answers metric queries in pixels and packs rasterised glyphs
 * into one atlas. Load does the whole set-up, so the other methods can rely on parsed font data.
 * Metrics are cached in font units and scaled per call, so one entry serves every pixel size.
 * GetGlyph fills the atlas shelf by shelf and records the touched rows; when no shelf fits,
 * ResetAtlas empties everything and packing starts again.
 */
#include "platform/ui/font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/log.h"

namespace Tolvan::Platform::UI {

struct Font::Impl {
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0; // font units
};

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
Font::~Font() = default;

std::unique_ptr<Font> Font::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Errorf("UI font not found: {} (install the Debian package fonts-dejavu-core)", path);
        return nullptr;
    }
    std::unique_ptr<Font> f(new Font());
    // stb_truetype keeps a pointer into these bytes instead of copying them, so data_ must stay
    // unchanged for as long as the font lives.
    f->data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    f->impl_ = std::make_unique<Impl>();
    // An empty file gets offset -1 and takes the error path below without stb_truetype reading
    // from it.
    const int offset = f->data_.empty() ? -1 : stbtt_GetFontOffsetForIndex(f->data_.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&f->impl_->info, f->data_.data(), offset)) {
        Log::Errorf("UI font could not be read: {}", path);
        return nullptr;
    }
    stbtt_GetFontVMetrics(&f->impl_->info, &f->impl_->ascent, &f->impl_->descent, &f->impl_->lineGap);
    f->path_ = path;
    f->atlas_.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
    // A solid texel in the corner: the caret and underlines draw from it.
    f->atlas_[0] = f->atlas_[1] = f->atlas_[kAtlasSize] = f->atlas_[kAtlasSize + 1] = 255;
    // Glyphs start at column 3, leaving an empty column beside the 2x2 solid corner.
    f->shelfX_ = 3;
    return f;
}

Font* Font::Default(bool bold) {
    // Tried once each: a missing file is reported once, not on every label.
    // Shared by every world (main thread only): a face is read-only once loaded; its glyph atlas only grows.
    static std::unique_ptr<Font> regular = Load(kRegularPath);
    static std::unique_ptr<Font> heavy = Load(kBoldPath);
    Font* f = bold ? heavy.get() : regular.get();
    // A missing face is replaced by the other one; the result is null only when neither loaded.
    return f ? f : (regular ? regular.get() : heavy.get());
}

static float ScaleFor(const stbtt_fontinfo& info, float px) { return stbtt_ScaleForPixelHeight(&info, px); }

float Font::Ascent(float px) const { return impl_->ascent * ScaleFor(impl_->info, px); }
float Font::Descent(float px) const { return -impl_->descent * ScaleFor(impl_->info, px); }
float Font::LineHeight(float px) const {
    // The font's descent is negative, so subtracting it adds height. With ascent 1500, descent
    // -500 and gap 200, 20 px gives scale 0.01 and a line height of 22.
    return (impl_->ascent - impl_->descent + impl_->lineGap) * ScaleFor(impl_->info, px);
}

int Font::GlyphIndex(char32_t cp) const {
    auto it = indexCache_.find(cp);
    if (it != indexCache_.end()) return it->second;
    int g = stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(cp));
    // Index 0 means the font lacks the character; if the replacement sign is lacking too, 0 stays
    // and is cached.
    if (g == 0 && cp != 0xFFFD) g = stbtt_FindGlyphIndex(&impl_->info, 0xFFFD); // missing: the replacement sign
    indexCache_[cp] = g;
    return g;
}

// Metrics are looked up in the font's tables once per code point (or pair) and kept in font units.
float Font::Advance(char32_t cp, float px) const {
    auto [it, added] = advanceCache_.try_emplace(cp, 0);
    if (added) {
        int lsb = 0;
        stbtt_GetGlyphHMetrics(&impl_->info, GlyphIndex(cp), &it->second, &lsb);
    }
    return it->second * ScaleFor(impl_->info, px);
}

float Font::Kerning(char32_t a, char32_t b, float px) const {
    // The pair is ordered: the left character fills the upper 32 bits, so AV and VA get separate
    // entries.
    const uint64_t key = (static_cast<uint64_t>(a) << 32) | b;
    auto [it, added] = kerningCache_.try_emplace(key, 0);
    if (added) it->second = stbtt_GetGlyphKernAdvance(&impl_->info, GlyphIndex(a), GlyphIndex(b));
    return it->second * ScaleFor(impl_->info, px);
}

// Clearing glyphs_ also invalidates references returned by GetGlyph. All rows become dirty, so the
// next upload replaces old pixels everywhere.
void Font::ResetAtlas() {
    std::fill(atlas_.begin(), atlas_.end(), 0);
    atlas_[0] = atlas_[1] = atlas_[kAtlasSize] = atlas_[kAtlasSize + 1] = 255;
    glyphs_.clear();
    shelfX_ = 3;
    shelfY_ = 0;
    shelfH_ = 0;
    ++resets_;
    ++version_;
    dirtyMin_ = 0;
    dirtyMax_ = kAtlasSize;
}

const Font::Glyph& Font::GetGlyph(char32_t cp, int rasterSize) {
    // Clamped before the key is built, so requests for 200 and 300 share the entry for 160.
    rasterSize = std::clamp(rasterSize, 1, kMaxRasterSize);
    const uint64_t key = (static_cast<uint64_t>(cp) << 16) | static_cast<uint64_t>(rasterSize);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;

    const int g = GlyphIndex(cp);
    const float scale = ScaleFor(impl_->info, static_cast<float>(rasterSize));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&impl_->info, g, scale, scale, &x0, &y0, &x1, &y1);
    const int w = std::max(0, x1 - x0), h = std::max(0, y1 - y0);
    Glyph glyph;
    glyph.offset = {static_cast<float>(x0), static_cast<float>(y0)};
    glyph.size = {static_cast<float>(w), static_cast<float>(h)};
    // A character without ink, such as a space, takes no atlas room but is still cached.
    if (w > 0 && h > 0) {
        constexpr int pad = 1;
        // At shelfX_ 1000 a glyph 30 wide needs 1031 columns, so it opens a new shelf below the
        // tallest glyph of this one.
        if (shelfX_ + w + pad > kAtlasSize) { // next shelf
            shelfY_ += shelfH_ + pad;
            shelfX_ = 0;
            shelfH_ = 0;
        }
        if (shelfY_ + h + pad > kAtlasSize) {
            ResetAtlas();
        }
        if (w + pad > kAtlasSize || shelfY_ + h + pad > kAtlasSize) { // larger than the atlas itself
            return glyphs_[key] = glyph;
        }
        const int x = shelfX_, y = shelfY_;
        stbtt_MakeGlyphBitmap(&impl_->info, &atlas_[static_cast<size_t>(y) * kAtlasSize + x], w, h, kAtlasSize, scale,
                              scale, g);
        shelfX_ += w + pad;
        shelfH_ = std::max(shelfH_, h);
        const float inv = 1.0f / kAtlasSize;
        glyph.uvMin = {x * inv, y * inv};
        glyph.uvMax = {(x + w) * inv, (y + h) * inv};
        // The dirty range only widens until ClearDirty: a glyph 20 high at row 41 extends it to
        // cover rows 41 to 60.
        dirtyMin_ = std::min(dirtyMin_, y);
        dirtyMax_ = std::max(dirtyMax_, y + h);
        ++version_;
    }
    return glyphs_[key] = glyph;
}

} // namespace Tolvan::Platform::UI
