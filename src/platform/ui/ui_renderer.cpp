/*
 * Turns the walked canvas elements into one vertex and index list and draws it with a single
 * shader, one draw call per non-empty batch. DrawOverlay builds the list on the CPU and times
 * that, while DrawOverCover fills the same list_ with one caption; both hand over to DrawList,
 * which makes the GL objects on first need, uploads both buffers and asks TextureFor for each
 * batch's texture. Textures stay cached by font or path until ReleaseGL. BuildDrawList makes no GL
 * calls, so new glyphs reach the atlas texture only when TextureFor sees that the font's version
 * has changed.
 */
#include <epoxy/gl.h>

#include "platform/ui/ui_renderer.h"

#include <SDL2/SDL_video.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/log.h"
#include "platform/screen_fade.h"
#include "platform/render/cpu_clock.h"
#include "platform/screen.h"
#include "platform/ui/font.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_tree.h"
#include "platform/world.h"

namespace Tolvan::Platform::UI {

namespace {

// Positions arrive in layout pixels with y down and leave in clip space with y up: on a 1920x1080
// screen (960, 270) becomes (0, 0.5). uScreen is the layout size, not the framebuffer size, so the
// same vertices also fill a larger drawable.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
    vUv = aUv;
    vColor = aColor;
}
)";

// One program serves every batch because the texture is a plain factor: the white texel leaves the
// vertex colour as it is, and the font atlas is sampled as white with the coverage as alpha.
const char* kFragmentShader = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = vColor * texture(uTex, vUv); }
)";

// Returns 0 after logging the driver's message, which the buffer cuts at 1023 characters. The
// shader object is already deleted in that case.
GLuint Compile(GLenum kind, const char* src) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Log::Errorf("UI shader failed to compile: {}", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Sums the restart counters of the regular and bold default fonts. BuildDrawList compares the sums
// before and after a build, so only a difference matters; a face that is not available adds
// nothing.
uint64_t FontResets() {
    uint64_t n = 0;
    for (bool bold : {false, true})
        if (Font* f = Font::Default(bold)) n += f->Resets();
    return n;
}

} // namespace

UIRenderer::UIRenderer() { RenderOverlays::Add(this); }

// Leaves the overlay list before the GL objects are freed. GL calls need a current context, so
// without one the GL names are left alone.
UIRenderer::~UIRenderer() {
    RenderOverlays::Remove(this);
    if (SDL_GL_GetCurrentContext()) ReleaseGL();
}

void UIRenderer::BuildDrawList(UIDrawList& out) {
    std::vector<UIElement> elements;
    UITree::Collect(elements);
    const float h = static_cast<float>(Screen::Height());
    // A full glyph atlas starts over mid-build, which invalidates the glyphs placed before: build again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.Clear();
        // Read before the first Populate, since any of those calls may place glyphs and restart an
        // atlas. The second attempt's list is kept whatever the counter says, which bounds the
        // work per frame.
        const uint64_t resets = FontResets();
        for (const UIElement& e : elements) {
            // Masks that leave no common area would cut the element away entirely, so its geometry
            // is not built.
            if (e.clipped && e.clip.Empty()) continue;
            UIDrawContext ctx{out, e.screenRect, e.map, h, e.alpha, e.clipped ? &e.clip : nullptr};
            e.graphic->Populate(ctx);
        }
        if (FontResets() == resets) break;
    }
    while (!out.batches.empty() && out.batches.back().indexCount == 0) out.batches.pop_back();
}

bool UIRenderer::EnsureGL() {
    if (glReady_) return true;
    if (glFailed_) return false;
    // Marked as failed up front and cleared only at the end, so each early return leaves the mark
    // set and later frames neither compile again nor repeat the error.
    glFailed_ = true;
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader), fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs) return false;
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // A shader deleted while still attached lives on until the program lets go of it, so the names
    // can be given up here.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        Log::Error("UI shader failed to link");
        return false;
    }
    screenLoc_ = glGetUniformLocation(program_, "uScreen");
    texLoc_ = glGetUniformLocation(program_, "uTex");

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ebo_);
    // The vertex array records the attribute pointers below, each tied to the buffer bound to
    // GL_ARRAY_BUFFER at the time of the call, so vbo_ has to be bound before them.
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    // Locations 0, 1 and 2 match the vertex shader's inputs, and the component counts match
    // UIVertex's members; a change to either has to be made in both places.
    const GLsizei stride = sizeof(UIVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UIVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UIVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UIVertex, color)));
    glBindVertexArray(0);

    const unsigned char white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glFailed_ = false;
    glReady_ = true;
    return true;
}

void UIRenderer::ReleaseGL() {
    // glReady_ is set only once every object exists, so a second call, or one before the first
    // draw, does nothing.
    if (!glReady_) return;
    for (auto& [k, a] : atlases_) glDeleteTextures(1, &a.id);
    for (auto& [k, id] : images_)
        if (id) glDeleteTextures(1, &id);
    atlases_.clear();
    images_.clear();
    glDeleteTextures(1, &white_);
    glDeleteBuffers(1, &vbo_);
    glDeleteBuffers(1, &ebo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
    // With the names zeroed, glReady_ cleared and both caches empty, a later draw makes everything
    // afresh and uploads fonts and pictures again.
    program_ = vao_ = vbo_ = ebo_ = white_ = 0;
    glReady_ = false;
}

// Returns the GL name to bind for a batch and uploads on first use. A cache hit binds nothing, so
// the caller binds the result itself.
unsigned UIRenderer::TextureFor(const UITextureRef& ref) {
    switch (ref.kind) {
    case UITextureRef::Kind::FontAtlas: {
        Font* f = ref.font;
        AtlasTexture& a = atlases_[f];
        const int n = Font::kAtlasSize;
        // Atlas rows are one byte per pixel without padding, so the default four-byte row
        // alignment is switched off for the upload and restored afterwards.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (!a.id) {
            glGenTextures(1, &a.id);
            glBindTexture(GL_TEXTURE_2D, a.id);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, n, n, 0, GL_RED, GL_UNSIGNED_BYTE, f->AtlasPixels().data());
            // The default minifying filter reads mipmaps, which are not made here; with it the
            // texture would be incomplete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // Coverage in red becomes white with that opacity.
            const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
            // The whole atlas has just gone up, so the dirty range is cleared too; otherwise the
            // next change would send these rows again.
            a.version = f->Version();
            f->ClearDirty();
        } else if (a.version != f->Version()) {
            glBindTexture(GL_TEXTURE_2D, a.id);
            // Only the changed rows are sent, over the full width, with y1 exclusive: a range of
            // 10 to 14 sends four rows, read from byte 10 * n of the atlas.
            const int y0 = f->DirtyMinRow(), y1 = f->DirtyMaxRow();
            if (y1 > y0)
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, n, y1 - y0, GL_RED, GL_UNSIGNED_BYTE,
                                f->AtlasPixels().data() + static_cast<size_t>(y0) * n);
            a.version = f->Version();
            f->ClearDirty();
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        return a.id;
    }
    case UITextureRef::Kind::ImageFile: {
        auto it = images_.find(ref.path);
        // A path that failed before is stored as 0 and comes back as the white texel, so the file
        // is not tried again and the warning appears once until the cache is cleared.
        if (it != images_.end()) return it->second ? it->second : white_;
        const std::string file = std::string(TOLVAN_ASSET_DIR) + "/" + ref.path;
        int w = 0, h = 0, comp = 0;
        // The last argument asks for four channels whatever the file holds, which is what the
        // GL_RGBA upload reads.
        unsigned char* px = stbi_load(file.c_str(), &w, &h, &comp, 4);
        unsigned id = 0;
        if (!px) {
            Log::Warningf("UI image could not be loaded: {}", file);
        } else {
            glGenTextures(1, &id);
            glBindTexture(GL_TEXTURE_2D, id);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            stbi_image_free(px);
        }
        images_[ref.path] = id;
        return id ? id : white_;
    }
    default: return white_;
    }
}

void UIRenderer::DrawOverlay(int w, int h) {
    // Reset first, so that a frame with no area to draw on reports 0 and not the time of the frame
    // before.
    ownCpuMs_ = 0;
    if (w <= 0 || h <= 0) return;
    // Only the building of the list is timed; the GL calls in DrawList stay out of the figure.
    const double cpu0 = ThreadCpuMilliseconds();
    BuildDrawList(list_);
    ownCpuMs_ = ThreadCpuMilliseconds() - cpu0;
    DrawList(w, h);
}

void UIRenderer::DrawOverCover(int w, int h, float coverAlpha, const std::string& caption) {
    // The words leave in the first part of a reveal, before the screen they lay over shows through.
    const float alpha = std::clamp((coverAlpha - 0.6f) / 0.4f, 0.0f, 1.0f);
    // At a cover alpha of 0.8 the words are half opaque; at 0.6 or below the call ends here,
    // before anything is built.
    if (w <= 0 || h <= 0 || caption.empty() || alpha <= 0) return;
    const float sw = static_cast<float>(Screen::Width()), sh = static_cast<float>(Screen::Height());
    if (sw <= 0 || sh <= 0) return;
    // The title as the menu shows it, sized by the screen's shorter side and never wider than the screen.
    Text title;
    title.text = caption;
    title.bold = true;
    title.color = {1, 0.78f, 0.2f, alpha};
    title.alignment = TextAnchor::MiddleCenter;
    title.wrap = true;
    title.fontSize = std::min(sw, sh) * 0.11f;
    // The list is shared with DrawOverlay, whose triangles are lost here; it rebuilds them on each
    // call.
    list_.Clear();
    // The box is already in screen pixels, so the map's scale is set to 1. On a 1920x1080 screen
    // it runs from x 96 to 1824 and the font size is about 119.
    UIDrawContext ctx{list_, UIRect{{sw * 0.05f, 0}, {sw * 0.95f, sh}}, UIMap{}, sh, 1, nullptr};
    ctx.map.scale = glm::vec2(1);
    title.Populate(ctx);
    DrawList(w, h);
}

void UIRenderer::DrawList(int w, int h) {
    // Trailing empty batches were dropped by BuildDrawList, so a UI that shows nothing ends here
    // without making GL objects.
    if (list_.batches.empty() || !EnsureGL()) return;

    glViewport(0, 0, w, h);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own source factor of one: opacity 0.5 over an opaque pixel stores 0.5 + 0.5 =
    // 1, where the colour factors would store 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    const float sw = static_cast<float>(Screen::Width()), sh = static_cast<float>(Screen::Height());
    glUniform2f(screenLoc_, sw, sh);
    glUniform1i(texLoc_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list_.vertices.size() * sizeof(UIVertex)),
                 list_.vertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list_.indices.size() * sizeof(uint32_t)),
                 list_.indices.data(), GL_STREAM_DRAW);

    // Layout pixels to framebuffer pixels (they differ when the drawable is larger than the screen size).
    const float fx = static_cast<float>(w) / sw, fy = static_cast<float>(h) / sh;
    for (const UIBatch& b : list_.batches) {
        if (b.indexCount == 0) continue;
        if (b.clipped) {
            glEnable(GL_SCISSOR_TEST);
            // The scissor box counts from the bottom-left corner in framebuffer pixels and the
            // clip from the top, hence the swapped y ends. With sh 1080 and fy 2, a clip from y
            // 100 to 300 gives y0 1560 and y1 1960. Rounding outward keeps edge pixels that are
            // partly covered.
            const GLint x0 = static_cast<GLint>(std::floor(b.clip.min.x * fx));
            const GLint x1 = static_cast<GLint>(std::ceil(b.clip.max.x * fx));
            const GLint y0 = static_cast<GLint>(std::floor((sh - b.clip.max.y) * fy));
            const GLint y1 = static_cast<GLint>(std::ceil((sh - b.clip.min.y) * fy));
            // glScissor rejects a negative width or height, so an inverted clip becomes an empty
            // box.
            glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glBindTexture(GL_TEXTURE_2D, TextureFor(b.texture));
        // With an index buffer bound, the pointer argument is a byte offset into it, hence the
        // multiplication by the index size.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(b.firstIndex) * sizeof(uint32_t)));
    }
    // A scissor left on would also limit later drawing and clears, so it goes off whatever the
    // last batch used.
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glUseProgram(0);
}

} // namespace Tolvan::Platform::UI
