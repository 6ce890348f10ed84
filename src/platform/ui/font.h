#pragma once
// A TrueType font read with stb_truetype, and its glyph atlas: glyphs are rasterised on first use at
// the pixel size they are drawn at, into one 8-bit coverage texture that the UI renderer uploads.
// The atlas starts over when it is full (every glyph is rasterised again as it is next drawn).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include <glm/glm.hpp>

namespace Tolvan::Platform::UI {

class Font {
public:
    static constexpr const char* kRegularPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* kBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    static constexpr int kAtlasSize = 1024;
    static constexpr int kMaxRasterSize = 160; // larger text is drawn from glyphs of this size, scaled

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The game's font (DejaVu Sans), loaded once; null, with an error in the log, when it is missing.
    static Font* Default(bool bold = false);
    // Loads a TTF file; null, with an error in the log, when it cannot be read or parsed.
    static std::unique_ptr<Font> Load(const std::string& path);

    // Vertical metrics at a pixel size (ascent above the baseline, descent below it, both positive).
    float Ascent(float pixelSize) const;
    float Descent(float pixelSize) const;
    float LineHeight(float pixelSize) const;
    float Advance(char32_t cp, float pixelSize) const;
    float Kerning(char32_t a, char32_t b, float pixelSize) const;

    struct Glyph {
        glm::vec2 uvMin{0}, uvMax{0};
        glm::vec2 offset{0}; // top-left of the bitmap from the pen position, pixels, y down
        glm::vec2 size{0};   // bitmap size in pixels
    };
    // The glyph of `cp` rasterised at `rasterSize` pixels, packed into the atlas if it was not yet.
    const Glyph& GetGlyph(char32_t cp, int rasterSize);

    // The atlas: kAtlasSize x kAtlasSize coverage bytes.
    const std::vector<uint8_t>& AtlasPixels() const { return atlas_; }
    // Bumped on every change of the atlas pixels; the renderer re-uploads rows [DirtyMinRow, DirtyMaxRow).
    uint64_t Version() const { return version_; }
    int DirtyMinRow() const { return dirtyMin_; }
    int DirtyMaxRow() const { return dirtyMax_; }
    void ClearDirty() {
        dirtyMin_ = kAtlasSize;
        dirtyMax_ = 0;
    }
    // Bumped when the atlas starts over; glyph coordinates taken before are stale.
    uint64_t Resets() const { return resets_; }
    const std::string& Path() const { return path_; }
    // A texture coordinate inside the atlas's always-solid corner (for carets and bars drawn with text).
    static glm::vec2 SolidUv() { return glm::vec2(1.0f / kAtlasSize); }

private:
    Font() = default;
    void ResetAtlas();
    int GlyphIndex(char32_t cp) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
    std::vector<unsigned char> data_;
    std::vector<uint8_t> atlas_;
    std::unordered_map<uint64_t, Glyph> glyphs_;
    mutable std::unordered_map<char32_t, int> indexCache_;
    mutable std::unordered_map<char32_t, int> advanceCache_;  // font units
    mutable std::unordered_map<uint64_t, int> kerningCache_;  // font units, by code point pair
    int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
    uint64_t version_ = 1, resets_ = 0;
    int dirtyMin_ = 0, dirtyMax_ = kAtlasSize;
};

} // namespace Tolvan::Platform::UI
