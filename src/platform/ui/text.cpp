/*
 * Lays out a UTF-8 string and appends its glyphs to the draw list as textured quads. Populate
 * decodes the text to code points, has BreakLines split it into index ranges with widths, and
 * places each glyph along a pen position. The quads are collected first and emitted afterwards,
 * because an effect draws the same set again at an offset underneath the text. Layout happens in
 * screen pixels, with the font size already scaled by the canvas.
 */
#include "platform/ui/text.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/font.h"
#include "platform/ui/utf8.h"

namespace Tolvan::Platform::UI {

namespace {

// Kerning is added only between two characters inside the range, so nothing is counted across a
// line break.
float MeasureRange(const Font& font, const std::u32string& cps, size_t a, size_t b, float px) {
    while (b > a && cps[b - 1] == U' ') --b; // trailing spaces do not count for alignment
    float w = 0;
    for (size_t i = a; i < b; ++i) {
        w += font.Advance(cps[i], px);
        if (i + 1 < b) w += font.Kerning(cps[i], cps[i + 1], px);
    }
    return w;
}

} // namespace

// Greedy wrapping that breaks at the last space that fitted. With advances of 10 and a width of
// 35, "ab cd" overflows at c (30 + 10), giving the ranges 0..2 and 3..5, and the space between
// belongs to neither.
std::vector<Text::Line> Text::BreakLines(const Font& font, const std::u32string& cps, float px, float maxWidth) {
    std::vector<Line> lines;
    size_t start = 0, lastSpace = std::u32string::npos;
    float pen = 0;
    // Closes the line at `end` (exclusive) and begins the next at `next`; the two differ by one
    // when a newline or space is dropped.
    auto finish = [&](size_t end, size_t next) {
        lines.push_back({start, end, MeasureRange(font, cps, start, end, px)});
        start = next;
        lastSpace = std::u32string::npos;
        pen = 0;
    };
    for (size_t i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        if (c == U'\n') {
            finish(i, i + 1);
            continue;
        }
        const float adv = font.Advance(c, px);
        // A space never causes a break, so it may hang past the edge. Requiring i > start puts at
        // least one character on a line, even one wider than the box.
        if (c != U' ' && pen + adv > maxWidth && i > start) {
            if (lastSpace != std::u32string::npos) {
                const size_t next = lastSpace + 1;
                finish(lastSpace, next);
                for (size_t k = start; k < i; ++k) pen += font.Advance(cps[k], px); // the word carried over
            } else {
                // A word with no space before it on the line is split here, and this character
                // opens the next line.
                finish(i, i);
            }
        }
        if (c == U' ') lastSpace = i;
        pen += adv;
    }
    // Added even when empty, so the result has at least one line. Empty text and text ending in a
    // newline thus still give the caret a line to stand on.
    lines.push_back({start, cps.size(), MeasureRange(font, cps, start, cps.size(), px)});
    return lines;
}

void Text::Populate(UIDrawContext& ctx) {
    Font* font = Font::Default(bold);
    if (!font) return;
    glm::vec4 c = DrawColor();
    c.a *= ctx.alpha;
    if (c.a <= 0) return;
    const UIRect& r = ctx.screenRect;
    const float px = fontSize * std::abs(ctx.map.scale.y);
    if (px < 1 || (text.empty() && !caretVisible_)) return;

    const std::vector<char32_t> decoded = DecodeUtf8(text);
    const std::u32string cps(decoded.begin(), decoded.end());
    const float maxWidth = wrap ? std::max(r.Width(), 1.0f) : std::numeric_limits<float>::infinity();
    const std::vector<Line> lines = BreakLines(*font, cps, px, maxWidth);

    // Glyphs are fetched at a whole pixel size and scaled by k: 24.4 px uses raster size 24 and k
    // of about 1.017. Once px rounds to more than the largest raster size, k makes up the
    // difference and snapping is off.
    const int raster = static_cast<int>(std::lround(std::min(px, static_cast<float>(Font::kMaxRasterSize))));
    const float k = px / static_cast<float>(raster);
    const bool snap = raster == static_cast<int>(std::lround(px)); // drawn 1:1: keep glyphs on whole pixels
    const float lineH = font->LineHeight(px) * lineSpacing;
    // Line spacing applies between baselines only, so it does not shift a single line.
    const float total = lineH * static_cast<float>(lines.size() - 1) + font->Ascent(px) + font->Descent(px);
    const float top = r.min.y + (r.Height() - total) * VerticalFactor(alignment);

    struct Quad {
        UIRect rect;
        glm::vec2 uvMin, uvMax;
    };
    std::vector<Quad> quads;
    quads.reserve(cps.size() + 1);
    glm::vec2 caret(r.min.x, top);
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        float x = r.min.x + (r.Width() - line.width) * HorizontalFactor(alignment);
        float baseline = top + font->Ascent(px) + lineH * static_cast<float>(li);
        if (snap) {
            x = std::round(x);
            baseline = std::round(baseline);
        }
        for (size_t i = line.begin; i < line.end; ++i) {
            const Font::Glyph& g = font->GetGlyph(cps[i], raster);
            // A glyph without width, such as a blank, adds no quad but still moves the pen.
            if (g.size.x > 0) {
                glm::vec2 p0(x + g.offset.x * k, baseline + g.offset.y * k);
                // Only the quad is rounded. The pen keeps its fraction, so rounding errors do not
                // add up along the line.
                if (snap) p0 = glm::round(p0);
                quads.push_back({{p0, p0 + g.size * k}, g.uvMin, g.uvMax});
            }
            x += font->Advance(cps[i], px);
            if (i + 1 < line.end) x += font->Kerning(cps[i], cps[i + 1], px);
        }
        // Overwritten by each line, which leaves the caret after the last one.
        caret = {x, baseline - font->Ascent(px)};
    }
    if (caretVisible_) {
        const float w = std::max(1.0f, std::round(px * 0.06f));
        // The solid texel lies in the font atlas, so the caret shares the text's batch and also
        // gets its shadow or outline.
        quads.push_back({{caret, caret + glm::vec2(w, font->Ascent(px) + font->Descent(px))}, Font::SolidUv(),
                         Font::SolidUv()});
    }

    UITextureRef tex;
    tex.kind = UITextureRef::Kind::FontAtlas;
    tex.font = font;
    ctx.list.Use(tex, ctx.clip);
    auto emit = [&](glm::vec2 offset, glm::vec4 color) {
        for (const Quad& q : quads) ctx.list.AddQuad({q.rect.min + offset, q.rect.max + offset}, q.uvMin, q.uvMax, color);
    };
    if (effect != Effect::None) {
        glm::vec4 ec = effectColor;
        // Multiplying by the text's alpha makes the effect fade out together with the text.
        ec.a *= c.a;
        // Canvas units (y up) to screen pixels (y down).
        const glm::vec2 d(effectDistance.x * std::abs(ctx.map.scale.x), -effectDistance.y * std::abs(ctx.map.scale.y));
        if (effect == Effect::Shadow) {
            emit(d, ec);
        } else {
            // The outline is four diagonal copies: a distance of (2, -2) at scale 1.5 gives d =
            // (3, 3), drawn at (±3, ±3).
            for (glm::vec2 s : {glm::vec2(1, 1), glm::vec2(1, -1), glm::vec2(-1, 1), glm::vec2(-1, -1)}) emit(d * s, ec);
        }
    }
    emit(glm::vec2(0), c);
}

} // namespace Tolvan::Platform::UI
