/*
 * Draws one world per frame with OpenGL: opaque meshes, the sky, blended meshes, particles, then
 * the overlays and the cover of a scene change. Collect turns the enabled mesh renderers into a
 * culled list of items and a sorted order; the instance array follows that order, so neighbours
 * with the same mesh and texture go out in one instanced call. Meshes and textures are uploaded
 * when first needed and kept until the renderer ends. Impl remembers the current GL bindings, so
 * code that binds directly must update those records. Capture reads the picture back and
 * SaveScreenshot writes it as a PNG.
 */
#include <epoxy/gl.h>

#include "platform/render/renderer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <ctime>
#include <filesystem>
#include <limits>
#include <numeric>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/assets/asset_registry.h"
#include "platform/camera/camera_brain.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/particles/particle_system.h"
#include "platform/render/cpu_clock.h"
#include "platform/render/gl_program.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/overlay.h"
#include "platform/render/render_settings.h"
#include "platform/screen_fade.h"
#include "platform/render/shaders.h"
#include "platform/render/window.h"
#include "platform/render/world_bend.h"
#include "platform/enabled_list.h"

namespace Tolvan::Platform {

namespace {

// What the GPU reads per mesh instance, through vertex attributes 4 to 9: the four matrix columns,
// the tint and the params. Only params.x carries a value: 1 when the material's colour replaces
// the part colours, else 0.
struct MeshInstance {
    glm::mat4 model;
    glm::vec4 tint;
    glm::vec4 params;
};
// 64 + 16 + 16 bytes with no padding. The attribute offsets and the byte offset of each run in
// DrawMeshes rest on this layout.
static_assert(sizeof(MeshInstance) == 96);

// Read through attributes 1 to 3 of the particle quad. The w of `positionSize` is the size; the w
// of `stretch` is 1 for a stretched particle, whose xyz is then its scaled velocity, and 0
// otherwise.
struct ParticleInstance {
    glm::vec4 positionSize;
    glm::vec4 color;
    glm::vec4 stretch;
};

// One mesh that passed culling this frame. `mesh` and `texture` are indices into Impl's `meshes`
// and `textures`, not GL names, and texture 0 means untextured. `depth` is measured along the view
// direction to the centre of the box before the bend.
struct DrawItem {
    uint32_t mesh;
    uint32_t texture;
    bool transparent;
    float depth;
    float diameterPx;
    Bounds bent;         // in the world, after the bend
    const Model* model;  // the full version (its occluder faces)
    MeshInstance instance;
};

// A screen rectangle (normalised device coordinates) that a solid face covers, and the depth (view
// distance) of the face's farthest point.
struct OccluderRect {
    glm::vec2 lo, hi;
    float farDepth;
    // Index into `items` of the box the face belongs to, so that a box is not tested against its
    // own faces.
    size_t item;
};

// How many of the nearest big solid boxes hide what is behind them, and how big on screen they must be.
constexpr size_t kMaxOccluders = 16;
constexpr float kOccluderPixels = 48.0f;
// On a software rasteriser, the drawing is handed over to its pixel-filling threads after about this
// many triangles.
constexpr int64_t kSoftwareBatchTriangles = 14000;

// Points nearer the camera than this (metres of view depth) are not projected.
constexpr float kProjectNear = 0.05f;

// The z of the 3D cross product: positive when `b` lies counter-clockwise from `a`. For (1,0) and
// (0,1) it is 1. It serves both the signed area and the inside test in HideOccluded.
float Cross2(const glm::vec2& a, const glm::vec2& b) { return a.x * b.y - a.y * b.x; }

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
};

// The six planes of a view-projection (OpenGL -1..1 depth), pointing inward.
struct Frustum {
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& m) {
        // glm indexes by column first, so m[c][0] over the four columns gathers row 0. A point is
        // inside when -w <= x <= w, and likewise for y and z; each half of that is a sum or
        // difference of row 3 and another row being at least zero.
        glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
        glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
        glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
        glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
        planes[0] = r3 + r0;
        planes[1] = r3 - r0;
        planes[2] = r3 + r1;
        planes[3] = r3 - r1;
        planes[4] = r3 + r2;
        planes[5] = r3 - r2;
    }
    // Tests the corner of the box that reaches farthest along each plane's normal. With the plane
    // x >= 0, a centre at -3 and an extent of 2 give -1, so the box is out; a centre at -1 gives
    // 1, so it stays. The planes need no normalising because only the sign counts. A box near a
    // corner of the view may pass although it lies outside.
    bool Visible(const Bounds& b) const {
        for (const auto& p : planes) {
            glm::vec3 n(p);
            if (glm::dot(n, b.center) + p.w + glm::dot(glm::abs(n), b.extents) < 0) return false;
        }
        return true;
    }
};

// The box that holds `b` after the bend: the bend only moves points, by an amount that grows with
// their distance ahead, so the box is stretched by the least and the most its depth range moves.
Bounds BentBounds(const Bounds& b, const WorldBend& bend) {
    if (!bend.Active()) return b;
    // `ahead` is the signed distance of the box's centre along the bend's forward axis and `reach`
    // is half the box's length on that axis. If the near end moves by -1 in y and the far end by
    // -4, the bottom drops by 4 and the top by 1, which holds both ends.
    float ahead = glm::dot(b.center - bend.origin, bend.forward);
    float reach = glm::dot(glm::abs(bend.forward), b.extents);
    glm::vec3 dir = bend.Direction();
    glm::vec3 near = dir * bend.Amount(ahead - reach), far = dir * bend.Amount(ahead + reach);
    return Bounds::FromMinMax(b.Min() + glm::min(near, far), b.Max() + glm::max(near, far));
}

// Models smaller than this on screen are not drawn.
constexpr float kVanishPixels = 1.0f;

// Clamping each axis at zero leaves only the part of the offset outside the box, so a point inside
// gives 0. A point 5 from the centre along x, with an extent of 2, gives 3.
float NearestDistance(const Bounds& b, const glm::vec3& p) {
    return glm::length(glm::max(glm::abs(p - b.center) - b.extents, glm::vec3(0)));
}

} // namespace

// Owns the GL objects and the per-frame lists. The lists are members, so their storage is kept
// from frame to frame; each is cleared or resized before it is filled again.
struct Renderer::Impl {
    explicit Impl(Window& w) : window(w) {}
    ~Impl();

    bool Init();
    void Render();
    void BeginFrameState(int w, int h, const glm::vec3& clearColor); // bindings and fixed state reset, cleared
    void DrawScreenPasses(int w, int h);                             // the UI, then the cover of a scene change
    void Collect(const glm::mat4& viewProj, const glm::vec3& camPos, const glm::vec3& camForward, const WorldBend& bend,
                 float focalPixels, const glm::vec2& pixelNdc);
    void HideOccluded(const glm::mat4& viewProj, const WorldBend& bend, const glm::vec2& pixelNdc);
    void UploadInstances();
    void DrawMeshes(size_t begin, size_t end);
    void DrawSky(const CameraState& cam, float aspect, const glm::vec3& right, const glm::vec3& up, const glm::vec3& forward);
    void BuildParticles(const glm::vec3& camPos, const glm::vec3& camForward);
    void DrawParticles();
    void SetWorldUniforms(GlProgram& p, const glm::mat4& viewProj, const glm::vec3& camPos, const WorldBend& bend);
    uint32_t MeshFor(const std::shared_ptr<const Model>& model);
    uint32_t TextureFor(const std::string& path);
    // These three skip the GL call when the wanted object is already recorded as bound. The record
    // must match the real state: after a direct bind, store the new name, or set it to 0 to force
    // the next bind.
    void Use(GLuint program) {
        if (program != curProgram) glUseProgram(curProgram = program);
    }
    void BindVao(GLuint vao) {
        if (vao != curVao) glBindVertexArray(curVao = vao);
    }
    void BindTexture(GLuint tex) {
        if (tex != curTexture) glBindTexture(GL_TEXTURE_2D, curTexture = tex);
    }

    Window& window;
    // Set by Renderer::Render before each frame; it may be null, in which case the default
    // settings and the default camera are used.
    const World* drawnWorld = nullptr; // the world of the frame being drawn
    // The drawn world's look; the defaults where it set none.
    const RenderSettings& Settings() const {
        static const RenderSettings defaults; // never written
        const RenderSettings* s = drawnWorld ? drawnWorld->TryGetSubsystem<RenderSettings>() : nullptr;
        return s ? *s : defaults;
    }
    // The result of Init. While it is false, Render and Capture return before touching GL.
    bool ready = false;
    GlProgram world, worldTextured, sky, particles, cover;
    GLuint skyVao = 0, particleVao = 0, quadVbo = 0, meshInstanceVbo = 0, particleInstanceVbo = 0;
    // Both capacities are in bytes, not in instances.
    size_t meshInstanceCapacity = 0, particleInstanceCapacity = 0;
    std::unordered_map<const Model*, uint32_t> meshIndex;
    std::vector<GpuMesh> meshes;
    std::vector<std::shared_ptr<const Model>> meshModels; // kept so that a cached pointer is never reused
    std::unordered_map<std::string, uint32_t> textureIndex;
    std::vector<GLuint> textures; // [0] is plain white

    std::vector<DrawItem> items;
    std::vector<uint32_t> occluderCandidates;
    std::vector<OccluderRect> occluderRects;
    // Indices into `items` in the order they are drawn. instances[i] belongs to items[order[i]],
    // so one range of positions addresses both.
    std::vector<uint32_t> order;
    std::vector<MeshInstance> instances;
    std::vector<std::pair<float, ParticleInstance>> alphaParticles;
    std::vector<ParticleInstance> particleUpload;
    std::vector<ParticleInstance> additiveParticles;
    // The index in `particleUpload` where the additive particles begin; those before it are
    // alpha-blended.
    size_t additiveStart = 0;

    RenderStats stats;
    bool glErrorReported = false;
    GLuint curProgram = 0, curVao = 0, curTexture = 0;
    bool drawCover = true;
    bool occlusionCulling = true;
    bool softwareRasteriser = false;
    int64_t sinceHandover = 0; // triangles drawn since the work was last handed to the rasteriser
};

Renderer::Impl::~Impl() {
    // GL names can be deleted only with their context current, so nothing is deleted once the
    // window has closed. After a failed Init some names are still 0, which the glDelete calls
    // ignore. The GlProgram members are destroyed after this body, with the context made current
    // here.
    if (!window.IsOpen()) return;
    window.MakeCurrent();
    for (auto& m : meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    GLuint vaos[] = {skyVao, particleVao};
    glDeleteVertexArrays(2, vaos);
    GLuint bufs[] = {quadVbo, meshInstanceVbo, particleInstanceVbo};
    glDeleteBuffers(3, bufs);
}

bool Renderer::Impl::Init() {
    if (!window.IsOpen()) {
        Log::Error("The renderer has no window to draw into");
        return false;
    }
    window.MakeCurrent();
    const bool es = window.IsGles();
    // glGetString can return null, in which case the flag stays false. The flag only decides
    // whether DrawMeshes flushes in batches.
    if (const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
        const std::string renderer = name;
        softwareRasteriser = renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
                             renderer.find("SwiftShader") != std::string::npos;
    }
    // The chain stops at the first program that fails to build. The mesh shader is built twice
    // from the same sources, the second time with TEXTURED defined, so any uniform the two share
    // has to be set on both.
    if (!world.Build("world", Shaders::kWorldVertex, Shaders::kWorldFragment, es) ||
        !worldTextured.Build("world (textured)", Shaders::kWorldVertex, Shaders::kWorldFragment, es, "#define TEXTURED\n") ||
        !sky.Build("sky", Shaders::kSkyVertex, Shaders::kSkyFragment, es) ||
        !particles.Build("particles", Shaders::kParticleVertex, Shaders::kParticleFragment, es) ||
        !cover.Build("cover", Shaders::kCoverVertex, Shaders::kCoverFragment, es))
        return false;

    // Plain white stands in for "no texture", so one shader serves both.
    GLuint white = 0;
    const uint8_t px[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Pushed first, so its index is 0, the value that means "no texture" in a DrawItem and in
    // `textureIndex` after a failed load. DrawMeshes takes 0 as the sign to use the untextured
    // program.
    textures.push_back(white);

    // This vertex array has no attributes enabled. A core profile still needs one bound for any
    // draw, so the sky and the cover both use it for their three vertices.
    glGenVertexArrays(1, &skyVao);
    glGenBuffers(1, &meshInstanceVbo);
    glGenBuffers(1, &particleInstanceVbo);

    // A quad of side 1 around the origin, in triangle strip order: bottom left, bottom right, top
    // left, top right. Attribute 0 steps through it per vertex.
    const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    glGenVertexArrays(1, &particleVao);
    glBindVertexArray(particleVao);
    glGenBuffers(1, &quadVbo);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    // A divisor of 1 makes these advance once per particle instead of once per corner. Their
    // pointers are set in DrawParticles, since the start offset differs between the two blend
    // modes.
    for (GLuint a = 1; a <= 3; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);

    // A registry that already has entries is left alone; TextureFor takes its root folder from it.
    if (AssetRegistry::Get().Count() == 0) AssetRegistry::Get().ScanDefault();
    return true;
}

// Returns the index of the model's GPU copy, uploading it on first use. Entries are never removed,
// so an index stays valid for the renderer's life. Each coarser version of a model is a model of
// its own here, with its own entry.
uint32_t Renderer::Impl::MeshFor(const std::shared_ptr<const Model>& model) {
    if (auto it = meshIndex.find(model.get()); it != meshIndex.end()) return it->second;
    GpuMesh m;
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    // This bind bypasses BindVao, so the record is updated by hand; otherwise a later BindVao
    // could skip a bind that is needed.
    curVao = m.vao;
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(model->vertices.size() * sizeof(MeshVertex)), model->vertices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &m.ibo);
    // The index buffer binding is stored in the vertex array, so it must be made while that is
    // bound. DrawMeshes then only has to bind the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(model->indices.size() * sizeof(uint32_t)), model->indices.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = sizeof(MeshVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    // Colours are stored as four bytes; GL_TRUE maps 0 to 255 onto 0 to 1 for the shader.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
    // Matrix columns in 4 to 7, tint in 8 and params in 9, each advancing once per instance.
    // DrawMeshes sets the pointers, because they move with every run.
    for (GLuint a = 4; a <= 9; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    m.indexCount = static_cast<GLsizei>(model->indices.size());
    uint32_t index = static_cast<uint32_t>(meshes.size());
    meshes.push_back(m);
    meshModels.push_back(model);
    meshIndex.emplace(model.get(), index);
    return index;
}

uint32_t Renderer::Impl::TextureFor(const std::string& path) {
    if (auto it = textureIndex.find(path); it != textureIndex.end()) return it->second;
    std::filesystem::path file = path;
    // A relative path is taken from the asset root; an absolute one is used as it is.
    if (file.is_relative()) file = AssetRegistry::Get().Root() / file;
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the file holds, which the row size below
    // and the GL_RGBA upload count on.
    stbi_uc* data = stbi_load(file.string().c_str(), &w, &h, &n, 4);
    if (!data) {
        Log::Warningf("Texture '{}' could not be read; drawn untextured", path);
        // The failure is cached too, so a missing image is warned about once and not looked for on
        // the disk every frame.
        textureIndex.emplace(path, 0);
        return 0;
    }
    // Images store the top row first; texture coordinates start at the bottom.
    std::vector<uint8_t> flipped(static_cast<size_t>(w) * h * 4);
    // With three rows, row 0 of the result takes source row 2, row 1 keeps its place and row 2
    // takes source row 0.
    for (int y = 0; y < h; ++y)
        std::copy_n(data + static_cast<size_t>(h - 1 - y) * w * 4, static_cast<size_t>(w) * 4, flipped.data() + static_cast<size_t>(y) * w * 4);
    stbi_image_free(data);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    curTexture = tex;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    // The minifying filter set next reads the smaller levels; without them the texture would be
    // incomplete and could not be sampled properly.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    uint32_t index = static_cast<uint32_t>(textures.size());
    textures.push_back(tex);
    textureIndex.emplace(path, index);
    return index;
}

void Renderer::Impl::Collect(const glm::mat4& viewProj, const glm::vec3& camPos, const glm::vec3& camForward, const WorldBend& bend,
                             float focalPixels, const glm::vec2& pixelNdc) {
    items.clear();
    const Frustum frustum(viewProj);
    const RenderSettings& rs = Settings();
    // -1 switches the distance test off when there is no fog. Taking the larger of the two
    // distances keeps the limit at or beyond the start if they are set the wrong way round. With
    // the default settings, a mesh is dropped once its nearest point is more than 320 from the
    // camera.
    const float fogOut = rs.fog ? std::max(rs.fogEnd, rs.fogStart) : -1.0f;
    for (MeshRenderer* r : EnabledList<MeshRenderer>::Of(drawnWorld)) {
        const auto& model = r->ModelHandle();
        if (!model || model->indices.empty()) continue;
        const glm::mat4& m = r->transform().LocalToWorld();
        const Bounds b = model->bounds.Transformed(m);
        const Bounds bent = BentBounds(b, bend);
        // Both tests use the bent box, because that is where the mesh appears. Testing the unbent
        // one could drop a mesh that the bend brings into view.
        if (!frustum.Visible(bent) || (fogOut > 0 && NearestDistance(bent, camPos) > fogOut)) {
            ++stats.meshesCulled; // outside the view, or so far that the fog hides it completely
            continue;
        }
        DrawItem it;
        // A depth along the view direction, not a straight distance. It can be zero or negative
        // for a large box around the camera, so the size estimate below divides by at least 0.1.
        it.depth = glm::dot(b.center - camPos, camForward);
        // Small on screen: a coarser version of the model (fewer segments on round parts).
        const float diameterPx = 2.0f * glm::length(b.extents) * focalPixels / std::max(it.depth, 0.1f);
        // The size is that of the sphere around the box. With a focal length of 900 pixels and a
        // depth of 300, a half diagonal of 0.1 gives 2 * 0.1 * 900 / 300 = 0.6 pixels and is
        // skipped, while 0.5 gives 3 pixels and is kept.
        if (diameterPx < kVanishPixels) {
            ++stats.meshesCulled; // smaller than a pixel
            continue;
        }
        // Entry 1 is tried before entry 0. If the size calls for entry 1 but the model has none,
        // the second test can still pick entry 0, and failing that the full model is drawn.
        const std::shared_ptr<const Model>* chosen = &model;
        if (diameterPx < Model::kCoarserBelowPixels[1] && model->coarser[1]) {
            chosen = &model->coarser[1];
        } else if (diameterPx < Model::kCoarserBelowPixels[0] && model->coarser[0]) {
            chosen = &model->coarser[0];
        }
        it.diameterPx = diameterPx;
        it.bent = bent;
        it.model = model.get();
        it.mesh = MeshFor(*chosen);
        const Material* mat = r->material.get();
        it.texture = mat && !mat->texture.empty() ? TextureFor(mat->texture) : 0;
        it.transparent = mat && mat->IsTransparent();
        it.instance.model = m;
        it.instance.tint = mat ? mat->color : glm::vec4(1);
        it.instance.params = glm::vec4(mat && mat->overrideColor ? 1.0f : 0.0f, 0, 0, 0);
        items.push_back(it);
    }
    // Must run before the sort: it removes items and moves the rest down, which would make the
    // indices in `order` wrong.
    if (occlusionCulling) HideOccluded(viewProj, bend, pixelNdc);
    // Opaque first, grouped by texture then model (fewest changes, longest instanced runs); then the
    // blended ones from far to near.
    order.resize(items.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const DrawItem &x = items[a], &y = items[b];
        if (x.transparent != y.transparent) return !x.transparent;
        if (x.transparent) return x.depth > y.depth;
        if (x.texture != y.texture) return x.texture < y.texture;
        if (x.mesh != y.mesh) return x.mesh < y.mesh;
        return x.depth < y.depth; // near first inside a run: hidden fragments fail the depth test early
    });
    // Laid out in draw order, so a run that starts at position i in `order` starts at byte i * 96
    // in the buffer.
    instances.resize(order.size());
    for (size_t i = 0; i < order.size(); ++i) instances[i] = items[order[i]].instance;
}

// Leaves out the items that lie wholly behind a face of a nearer big opaque box: the depth test would
// turn away every one of their pixels. It errs on the side of drawing: the rectangle a face covers is
// one inside its quad on screen less a pixel and a half, and a hidden item must lie beyond the face's
// farthest point.
void Renderer::Impl::HideOccluded(const glm::mat4& viewProj, const WorldBend& bend, const glm::vec2& pixelNdc) {
    occluderCandidates.clear();
    for (uint32_t i = 0; i < items.size(); ++i)
        if (!items[i].transparent && !items[i].model->occluderFaces.empty() && items[i].diameterPx >= kOccluderPixels)
            occluderCandidates.push_back(i);
    if (occluderCandidates.empty()) return;
    const size_t count = std::min(occluderCandidates.size(), kMaxOccluders);
    // Only the nearest `count` candidates need to be in front, so the rest are left unsorted.
    std::partial_sort(occluderCandidates.begin(), occluderCandidates.begin() + count, occluderCandidates.end(),
                      [&](uint32_t a, uint32_t b) { return items[a].depth < items[b].depth; });
    // `pixelNdc` is the size of one pixel in device coordinates, which span 2 units. At a width of
    // 1920 the margin is 1.5 * 2 / 1920, about 0.0016.
    const glm::vec2 margin = pixelNdc * 1.5f;
    occluderRects.clear();
    for (size_t c = 0; c < count; ++c) {
        const DrawItem& it = items[occluderCandidates[c]];
        for (const auto& face : it.model->occluderFaces) {
            glm::vec2 p[4];
            float farDepth = 0;
            bool inFront = true;
            for (int k = 0; k < 4; ++k) {
                // The corners take the same path as the drawn mesh: to the world, through the
                // bend, then to clip space. The w of the result is the depth along the view.
                const glm::vec3 world = bend.Apply(glm::vec3(it.instance.model * glm::vec4(face[k], 1.0f)));
                const glm::vec4 clip = viewProj * glm::vec4(world, 1.0f);
                // Dividing by a w near or below zero gives a meaningless point, so a single corner
                // that close or behind the camera discards the whole face. The values computed for
                // it are dropped after the loop.
                inFront = inFront && clip.w > kProjectNear;
                p[k] = glm::vec2(clip) / clip.w;
                farDepth = std::max(farDepth, clip.w);
            }
            if (!inFront) continue;
            float area = 0;
            // The sum is twice the signed area, positive for counter-clockwise corners, which is
            // the front side set in BeginFrameState. The square (0,0), (1,0), (1,1), (0,1) gives
            // 2.
            for (int k = 0; k < 4; ++k) area += Cross2(p[k], p[(k + 1) % 4]);
            if (area <= 0) continue; // turned away: culled, not drawn
            // The rectangle between the second-lowest and second-highest corner on each axis, kept
            // only when it lies inside the quad.
            float xs[4] = {p[0].x, p[1].x, p[2].x, p[3].x}, ys[4] = {p[0].y, p[1].y, p[2].y, p[3].y};
            std::sort(xs, xs + 4);
            std::sort(ys, ys + 4);
            // With corner x values of -0.5, -0.4, 0.4 and 0.6, the rectangle runs from -0.4 to
            // 0.4, less the margin on each side.
            const glm::vec2 lo = glm::vec2(xs[1], ys[1]) + margin, hi = glm::vec2(xs[2], ys[2]) - margin;
            // A quad standing on its tip, with x values -1, 0, 0 and 1, leaves nothing between its
            // middle corners. So does a face too thin to survive the margin.
            if (lo.x >= hi.x || lo.y >= hi.y) continue;
            bool inside = true;
            // A point is inside a counter-clockwise quad when it lies to the left of every edge.
            // That region is convex, so having the rectangle's four corners in it puts the whole
            // rectangle in it.
            for (const glm::vec2 r : {lo, hi, glm::vec2(lo.x, hi.y), glm::vec2(hi.x, lo.y)})
                for (int k = 0; k < 4; ++k) inside = inside && Cross2(p[(k + 1) % 4] - p[k], r - p[k]) >= 0;
            // The depth is pushed back a little, so that an item touching the face is still drawn:
            // a face reaching 20 counts as 20.03.
            if (inside) occluderRects.push_back({lo, hi, farDepth * 1.001f + 0.01f, occluderCandidates[c]});
        }
    }
    if (occluderRects.empty()) return;
    size_t kept = 0;
    // A hidden box still hides others: whatever lies behind it also lies behind the box that
    // covers it, so the order in which items are tested does not matter. Blended items are tested
    // too, though they never act as occluders.
    for (size_t i = 0; i < items.size(); ++i) {
        const Bounds& b = items[i].bent;
        glm::vec2 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
        float nearDepth = std::numeric_limits<float>::max();
        bool inFront = true;
        for (int k = 0; k < 8 && inFront; ++k) {
            // The three bits of k choose the side on each axis: k = 5, binary 101, is +x, -y, +z.
            const glm::vec3 corner = b.center + b.extents * glm::vec3(k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1);
            const glm::vec4 clip = viewProj * glm::vec4(corner, 1.0f);
            // An item with a corner this near the camera has no usable extent on screen, so it is
            // kept. The loop ends at the first such corner.
            inFront = clip.w > kProjectNear;
            const glm::vec2 q = glm::vec2(clip) / clip.w;
            lo = glm::min(lo, q);
            hi = glm::max(hi, q);
            nearDepth = std::min(nearDepth, clip.w);
        }
        bool hidden = false;
        // The item must fit within one rectangle; two boxes that cover it only together do not
        // hide it. `r.item` can be compared with i because i is still the item's position from
        // before the compaction.
        for (const OccluderRect& r : occluderRects)
            if (inFront && r.item != i && nearDepth > r.farDepth && lo.x >= r.lo.x && lo.y >= r.lo.y && hi.x <= r.hi.x &&
                hi.y <= r.hi.y) {
                hidden = true;
                break;
            }
        if (hidden) {
            ++stats.meshesCulled;
            ++stats.meshesOccluded;
        } else {
            // Compacts in place. `kept` never passes i, so no item is overwritten before it has
            // been tested.
            items[kept++] = items[i];
        }
    }
    items.resize(kept);
}

void Renderer::Impl::UploadInstances() {
    glBindBuffer(GL_ARRAY_BUFFER, meshInstanceVbo);
    const size_t bytes = instances.size() * sizeof(MeshInstance);
    // Growth at least doubles the buffer, so a slowly rising count does not reallocate each frame.
    // Going from room for 100 instances (9600 bytes) to 101 needs 9696 and allocates 19200.
    if (bytes > meshInstanceCapacity) {
        meshInstanceCapacity = std::max(bytes, meshInstanceCapacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(meshInstanceCapacity), nullptr, GL_STREAM_DRAW);
    } else if (bytes > 0) {
        // Asking for new storage of the same size lets the driver set the old one aside while
        // earlier draws still read it, instead of making the write below wait for them.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(meshInstanceCapacity), nullptr, GL_STREAM_DRAW); // orphan
    }
    if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances.data());
}

void Renderer::Impl::SetWorldUniforms(GlProgram& p, const glm::mat4& viewProj, const glm::vec3& camPos, const WorldBend& bend) {
    const RenderSettings& rs = Settings();
    // glUniform calls act on the program in use, so this comes first. The program stays current
    // afterwards, and the callers rely on that to set their further uniforms.
    Use(p.Id());
    glUniformMatrix4fv(p.Uniform("uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
    glUniform3fv(p.Uniform("uCameraPos"), 1, &camPos[0]);
    glUniform3fv(p.Uniform("uBendForward"), 1, &bend.forward[0]);
    glUniform3fv(p.Uniform("uBendRight"), 1, &bend.right[0]);
    glUniform4fv(p.Uniform("_Curvature"), 1, &bend.curvature[0]);
    glUniform1f(p.Uniform("_Distance"), bend.distance);
    glUniform3fv(p.Uniform("uFogColor"), 1, &rs.fogColor[0]);
    // The minimum keeps the division finite when both distances are equal. The range goes over as
    // start, inverse length and an on/off switch: for 60 to 320 that is 60, 1/260 and 1.
    const float span = std::max(rs.fogEnd - rs.fogStart, 1e-3f);
    glUniform3f(p.Uniform("uFogRange"), rs.fogStart, 1.0f / span, rs.fog ? 1.0f : 0.0f);
}

// Draws positions `begin` to `end` of `order`, one instanced call per run. UploadInstances must
// have run for this order, and the uniforms of both mesh programs must be set, since a range can
// switch between them.
void Renderer::Impl::DrawMeshes(size_t begin, size_t end) {
    const GLsizei stride = sizeof(MeshInstance);
    // glVertexAttribPointer records whichever array buffer is bound when it is called. Binding a
    // vertex array does not change that, so this one bind serves every run.
    glBindBuffer(GL_ARRAY_BUFFER, meshInstanceVbo);
    size_t i = begin;
    while (i < end) {
        const DrawItem& first = items[order[i]];
        // Only neighbours are joined, so blended meshes keep their far-to-near order. Meshes A, A,
        // A, B with one texture make two calls, the first with three instances.
        size_t j = i + 1;
        while (j < end && items[order[j]].mesh == first.mesh && items[order[j]].texture == first.texture) ++j;
        const GpuMesh& m = meshes[first.mesh];
        Use(first.texture ? worldTextured.Id() : world.Id());
        BindVao(m.vao);
        if (first.texture) BindTexture(textures[first.texture]);
        // No base instance in GLES 3.0: point the per-instance attributes at this run instead.
        const char* base = reinterpret_cast<const char*>(i * sizeof(MeshInstance));
        // A matrix attribute takes four slots, one per column. For a run starting at position 10,
        // column 2 is read from byte 960 + 32.
        for (GLuint c = 0; c < 4; ++c)
            glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(MeshInstance, model) + c * sizeof(glm::vec4));
        glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(MeshInstance, tint));
        glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(MeshInstance, params));
        const GLsizei count = static_cast<GLsizei>(j - i);
        glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, count);
        ++stats.drawCalls;
        stats.meshesDrawn += count;
        const int64_t triangles = static_cast<int64_t>(m.indexCount / 3) * count;
        stats.triangles += triangles;
        // A software rasteriser sets triangles up on this thread and fills pixels on its own threads
        // only once the work is handed over: handing it over in batches lets the filling of one batch
        // run while the next is set up, instead of all of it after the last draw. (A GPU gains nothing
        // from this, and a tiled one loses: there the frame goes over in one piece.)
        if (softwareRasteriser && (sinceHandover += triangles) >= kSoftwareBatchTriangles) {
            glFlush();
            sinceHandover = 0;
            ++stats.batches;
        }
        i = j;
    }
}

void Renderer::Impl::DrawSky(const CameraState& cam, float aspect, const glm::vec3& right, const glm::vec3& up,
                             const glm::vec3& forward) {
    const RenderSettings& rs = Settings();
    Use(sky.Id());
    // Half the height of the view at distance 1. The ray through device point (x, y) is then
    // forward + x * rayRight + y * rayUp, with x and y from -1 to 1.
    const float tanY = std::tan(glm::radians(cam.VerticalFieldOfView(aspect)) * 0.5f);
    const glm::vec3 rayRight = right * (tanY * aspect), rayUp = up * tanY;
    glUniform3fv(sky.Uniform("uRayRight"), 1, &rayRight[0]);
    glUniform3fv(sky.Uniform("uRayUp"), 1, &rayUp[0]);
    glUniform3fv(sky.Uniform("uRayForward"), 1, &forward[0]);
    glUniform3fv(sky.Uniform("uHorizon"), 1, &rs.fogColor[0]);
    glUniform3fv(sky.Uniform("uTop"), 1, &rs.skyTopColor[0]);
    BindVao(skyVao);
    // Below the horizon the sky is the horizon's colour, which the frame was cleared to: only the
    // rows above the lowest point of the horizon line are drawn (the ray's height is linear across
    // the screen, so that point lies on the left or the right edge).
    if (rayUp.y > 1e-4f) {
        // Solves for the y at which the ray's height is zero, at whichever side edge gives the
        // lower value. A level camera without roll gives 0; at a height of 1080, `from` becomes
        // 540 - 1 = 539.
        const float lowest = (-forward.y - std::abs(rayRight.y)) / rayUp.y; // device y
        const int height = window.Height();
        // One extra row below allows for rounding. If the horizon lies above the screen, the clamp
        // gives `height` and the scissor box is empty; if it lies below, the whole screen is
        // drawn. When the guard above fails, there is no scissor at all.
        const int from = std::clamp(static_cast<int>(std::floor((lowest + 1.0f) * 0.5f * height)) - 1, 0, height);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, from, window.Width(), height - from);
    }
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_SCISSOR_TEST);
    ++stats.drawCalls;
}

void Renderer::Impl::BuildParticles(const glm::vec3& camPos, const glm::vec3& camForward) {
    alphaParticles.clear();
    particleUpload.clear();
    std::vector<ParticleInstance>& additive = additiveParticles;
    additive.clear();
    for (ParticleSystem* ps : EnabledList<ParticleSystem>::Of(drawnWorld)) {
        if (ps->ParticleCount() == 0) continue;
        const glm::mat4& m = ps->transform().LocalToWorld();
        const bool local = ps->simulationSpace == ParticleSpace::Local;
        // A particle has a single size, so the largest axis scale is used: scales of 1, 2 and 1
        // double it. World-space particles ignore the object's transform, both here and for their
        // position.
        const float scale = local ? std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))}) : 1.0f;
        const bool stretched = ps->renderMode == ParticleRenderMode::Stretched;
        const bool add = ps->blend == ParticleBlend::Additive;
        for (const Particle& p : ps->Particles()) {
            ParticleInstance inst;
            glm::vec3 pos = local ? glm::vec3(m * glm::vec4(p.position, 1.0f)) : p.position;
            inst.positionSize = glm::vec4(pos, ps->CurrentSize(p) * scale);
            inst.color = ps->CurrentColor(p);
            if (stretched) {
                // The 3x3 part applies rotation and scale but no translation, as suits a velocity.
                glm::vec3 v = local ? glm::mat3(m) * p.velocity : p.velocity;
                inst.stretch = glm::vec4(v * ps->lengthScale, 1.0f);
            } else {
                inst.stretch = glm::vec4(0);
            }
            // Additive particles sum to the same result in any order, so only the alpha-blended
            // ones get a depth and are sorted.
            if (add) {
                additive.push_back(inst);
            } else {
                alphaParticles.emplace_back(glm::dot(pos - camPos, camForward), inst);
            }
        }
    }
    // Far to near across all systems together, so that overlapping systems also blend in the right
    // order.
    std::sort(alphaParticles.begin(), alphaParticles.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (auto& [d, inst] : alphaParticles) particleUpload.push_back(inst);
    additiveStart = particleUpload.size();
    particleUpload.insert(particleUpload.end(), additive.begin(), additive.end());
    stats.particles = static_cast<int>(particleUpload.size());
}

void Renderer::Impl::DrawParticles() {
    if (particleUpload.empty()) return;

    glBindBuffer(GL_ARRAY_BUFFER, particleInstanceVbo);
    const size_t bytes = particleUpload.size() * sizeof(ParticleInstance);
    if (bytes > particleInstanceCapacity) particleInstanceCapacity = std::max(bytes, particleInstanceCapacity * 2);
    // The storage is requested anew each frame even when the size is unchanged, so the upload need
    // not wait for draws still reading the last one.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particleInstanceCapacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), particleUpload.data());

    BindVao(particleVao);
    // Draws one slice of the uploaded particles. As in DrawMeshes, the attribute pointers are
    // moved to the start of the slice, and an empty slice makes no call.
    auto draw = [&](size_t begin, size_t end) {
        if (end <= begin) return;
        const GLsizei stride = sizeof(ParticleInstance);
        const char* base = reinterpret_cast<const char*>(begin * sizeof(ParticleInstance));
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(ParticleInstance, positionSize));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(ParticleInstance, color));
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(ParticleInstance, stretch));
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(end - begin));
        ++stats.drawCalls;
    };
    // Blending is already on and depth writes are off when this runs. The alpha-blended slice
    // comes first and the additive one adds its light on top, leaving the additive function set;
    // DrawScreenPasses sets its own.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    draw(0, additiveStart);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    draw(additiveStart, particleUpload.size());
}

void Renderer::Impl::BeginFrameState(int w, int h, const glm::vec3& clearColor) {
    window.MakeCurrent();
    window.BindDrawTarget();
    // Other passes (the UI) may have changed any binding since the last frame.
    curProgram = curVao = curTexture = 0;
    glUseProgram(0);
    glBindVertexArray(0);
    // BindTexture does not choose a unit, and `uTexture` reads unit 0, so that unit must be the
    // active one.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glViewport(0, 0, w, h);
    glDisable(GL_BLEND);
    // glClear obeys the scissor box and the colour and depth masks. The scissor must be off and
    // both masks open before the clear below, or parts of the last frame would remain.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    // Equal depth has to pass: the sky lies at the far plane, the same depth the buffer is cleared
    // to, and a strict comparison would reject it.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glClearColor(clearColor.r, clearColor.g, clearColor.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Renderer::Impl::DrawScreenPasses(int w, int h) {
    // Screen-space passes: the UI.
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Leaves no vertex array of the renderer bound, so an overlay that binds an index buffer or
    // sets attributes does not alter one.
    glBindVertexArray(0);
    curVao = 0;
    for (OverlayPass* pass : RenderOverlays::All()) {
        pass->DrawOverlay(w, h);
        // Added to the figure that Render assigned after building its lists, so the overlays have
        // to run after that assignment.
        stats.ownCpuMilliseconds += pass->OwnCpuMilliseconds();
    }
    // Over everything: the cover of a scene change.
    if (const float a = drawCover && drawnWorld ? ScreenFade::Alpha(*drawnWorld) : 0.0f; a > 0) {
        // The overlays may have left their own viewport, scissor and blend state, so what the
        // cover needs is set again.
        glViewport(0, 0, w, h);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        curProgram = curVao = 0; // the overlays have bound their own
        Use(cover.Id());
        const glm::vec3 c = ScreenFade::Color();
        glUniform4f(cover.Uniform("uColor"), c.r, c.g, c.b, std::min(a, 1.0f));
        BindVao(skyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
        // The passes are called a second time to draw on the cover, so the bindings are released
        // and forgotten before them and forgotten again after.
        glBindVertexArray(0);
        curProgram = curVao = 0;
        for (OverlayPass* pass : RenderOverlays::All()) pass->DrawOverCover(w, h, std::min(a, 1.0f), ScreenFade::Caption(*drawnWorld));
        curProgram = curVao = 0;
    }
}

void Renderer::Impl::Render() {
    const double cpu0 = ThreadCpuMilliseconds();
    const auto wall0 = std::chrono::steady_clock::now();
    // Cleared before the early returns, so a frame that is not drawn reports zeros rather than the
    // last frame's figures.
    stats = RenderStats();
    sinceHandover = 0;
    if (!ready) return;
    const int w = window.Width(), h = window.Height();
    if (w <= 0 || h <= 0) return; // minimised

    // Stays at its default state when there is no world or no active camera brain.
    CameraState cam;
    if (drawnWorld)
        if (CameraBrain* brain = CameraBrain::Active(*drawnWorld)) cam = brain->State();
    const float aspect = static_cast<float>(w) / h;
    const glm::mat4 viewProj = cam.ProjectionMatrix(aspect) * cam.ViewMatrix();
    const glm::quat viewRot = cam.ViewRotation();
    const glm::vec3 forward = viewRot * glm::vec3(0, 0, 1), right = viewRot * glm::vec3(1, 0, 0), up = viewRot * glm::vec3(0, 1, 0);
    const WorldBend bend = WorldBend::FromCamera(cam.position, forward);
    const RenderSettings& rs = Settings();

    // The clear colour doubles as the sky below the horizon, which DrawSky leaves out.
    BeginFrameState(w, h, rs.fogColor);

    // Pixels covered by one unit at depth 1. With a height of 1080 and a 60 degree view it is 540
    // / 0.577, about 935, so something 1 across at depth 10 spans about 94 pixels.
    const float focalPixels = 0.5f * h / std::tan(glm::radians(cam.VerticalFieldOfView(aspect)) * 0.5f);
    // The renderer's own work is timed apart from the GL calls (the driver's share).
    const double own0 = ThreadCpuMilliseconds();
    // Collect comes before UploadInstances, which sends the array it fills, and the draws follow
    // both.
    Collect(viewProj, cam.position, forward, bend, focalPixels, glm::vec2(2.0f / w, 2.0f / h));
    BuildParticles(cam.position, forward);
    stats.ownCpuMilliseconds = ThreadCpuMilliseconds() - own0;
    UploadInstances();
    // The sort puts opaque items first, so one boundary splits `order` into the two passes.
    size_t opaqueEnd = 0;
    while (opaqueEnd < order.size() && !items[order[opaqueEnd]].transparent) ++opaqueEnd;

    // A zero vector cannot be normalised, so the light then points straight down.
    const glm::vec3 lightDir = glm::length(rs.lightDirection) > 1e-6f ? glm::normalize(rs.lightDirection) : glm::vec3(0, -1, 0);
    for (GlProgram* p : {&worldTextured, &world}) {
        SetWorldUniforms(*p, viewProj, cam.position, bend); // makes it the current program
        glUniform3fv(p->Uniform("uLightDir"), 1, &lightDir[0]);
        glUniform3fv(p->Uniform("uLightColor"), 1, &rs.lightColor[0]);
        glUniform3fv(p->Uniform("uAmbient"), 1, &rs.ambientColor[0]);
        if (p == &worldTextured) glUniform1i(p->Uniform("uTexture"), 0);
    }
    DrawMeshes(0, opaqueEnd);

    // The sky fills what the opaque meshes left empty, at the far plane.
    glDisable(GL_CULL_FACE);
    // Depth writes stay off for the sky, the blended meshes and the particles: they are tested
    // against the opaque meshes but do not hide one another.
    glDepthMask(GL_FALSE);
    // Drawn after the opaque meshes, so that pixels they cover fail the depth test and are not
    // shaded again.
    DrawSky(cam, aspect, right, up, forward);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (opaqueEnd < order.size()) {
        // Blended meshes show their front faces only, like opaque ones. Culling goes off again for
        // the particles.
        glEnable(GL_CULL_FACE);
        DrawMeshes(opaqueEnd, order.size());
        glDisable(GL_CULL_FACE);
    }

    SetWorldUniforms(particles, viewProj, cam.position, bend);
    glUniform3fv(particles.Uniform("uCamRight"), 1, &right[0]);
    glUniform3fv(particles.Uniform("uCamUp"), 1, &up[0]);
    DrawParticles();

    DrawScreenPasses(w, h);
    glDepthMask(GL_TRUE);

    // Only the first error in the renderer's life is logged; a fault that recurs each frame would
    // otherwise fill the log.
    if (GLenum err = glGetError(); err != GL_NO_ERROR && !glErrorReported) {
        Log::Errorf("OpenGL error 0x{:x} while drawing a frame", static_cast<unsigned>(err));
        glErrorReported = true;
    }
    stats.cpuMilliseconds = ThreadCpuMilliseconds() - cpu0;
    stats.wallMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
}

// A failed Init does not throw: the object exists, IsReady is false and drawing does nothing.
Renderer::Renderer(Window& window) : impl_(std::make_unique<Impl>(window)) { impl_->ready = impl_->Init(); }

// Defined here because destroying the unique_ptr needs the complete Impl type.
Renderer::~Renderer() {
}

bool Renderer::IsReady() const { return impl_->ready; }

// The reference is to live figures that the next Render overwrites; copy them to keep them.
const RenderStats& Renderer::Stats() const { return impl_->stats; }

void Renderer::Render() {
    // The public switches are copied at each call, so a change takes effect with the next frame
    // drawn.
    impl_->drawCover = drawCover;
    impl_->occlusionCulling = occlusionCulling;
    // The world drawn: the one this renderer joined, else its window's (a screenshot of a headless
    // run, whose frames are not drawn).
    World* world = JoinedWorld();
    impl_->drawnWorld = world ? world : impl_->window.JoinedWorld();
    impl_->Render();
}

void Renderer::EndFrame() {
    const auto wall0 = std::chrono::steady_clock::now();
    Render();
    if (presentFrames && impl_->ready) impl_->window.Present();
    // Replaces the time that Render stored, so that the figure covers Present as well.
    impl_->stats.wallMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
}

// Reads what the framebuffer holds now, without drawing. Every failure returns an image with no
// pixels, which is what SaveScreenshot checks for.
Image Renderer::Capture() {
    Image img;
    if (!impl_->ready) return img;
    Window& win = impl_->window;
    img.width = win.Width();
    img.height = win.Height();
    if (img.width <= 0 || img.height <= 0) return Image();
    win.MakeCurrent();
    std::vector<uint8_t> raw(static_cast<size_t>(img.width) * img.height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, win.DrawFramebuffer());
    // GL_BACK names a buffer of the window's default framebuffer, so it is selected only for a
    // shown window.
    if (!win.IsHidden()) glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    img.pixels.resize(raw.size());
    const size_t row = static_cast<size_t>(img.width) * 4;
    // OpenGL returns the bottom row first, while an image starts at the top, so the rows are
    // copied in reverse.
    for (int y = 0; y < img.height; ++y)
        std::copy_n(raw.data() + static_cast<size_t>(img.height - 1 - y) * row, row, img.pixels.data() + static_cast<size_t>(y) * row);
    for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255; // a screenshot is opaque
    return img;
}

bool Renderer::SaveScreenshot(const std::string& path) {
    if (!impl_->ready) {
        Log::Errorf("Screenshot {} not written: the renderer is not running", path);
        return false;
    }
    // Draw the current state (a shown window's back buffer is gone after the swap), then read it.
    Render();
    Image img = Capture();
    // The PNG is built in memory before the file is opened, so a failed read or encoding leaves an
    // existing file untouched. The encoder may call `append` with several pieces.
    std::string png;
    auto append = [](void* to, void* data, int size) { static_cast<std::string*>(to)->append(static_cast<char*>(data), size); };
    if (img.pixels.empty() ||
        !stbi_write_png_to_func(append, &png, img.width, img.height, 4, img.pixels.data(), img.width * 4)) {
        Log::Errorf("Screenshot could not be written to {}: the picture could not be read", path);
        return false;
    }
    // Every byte written is checked, and the file's arrival on the disk.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Holds the first error met. The later steps run only while it is 0, apart from the close.
    int error = fd < 0 ? errno : 0;
    // write may take only part of the data. Of 100 bytes it might accept 60; the next turn then
    // starts at byte 60 and offers the other 40.
    for (size_t done = 0; fd >= 0 && !error && done < png.size();) {
        const ssize_t n = ::write(fd, png.data() + done, png.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, so it is reported as EIO; without this the loop
        // could repeat forever.
        if (n <= 0) error = n < 0 ? errno : EIO;
        else done += static_cast<size_t>(n);
    }
    // A full disk may show only when the data leaves the cache (a device such as a pipe has no sync).
    if (fd >= 0 && !error && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error = errno;
    // The file is closed even after an error, so the descriptor is not leaked, and an error from
    // the close does not replace an earlier one.
    if (fd >= 0 && ::close(fd) != 0 && !error) error = errno;
    if (error) {
        Log::Errorf("Screenshot could not be written to {}: {}", path, std::strerror(error));
        return false;
    }
    Log::Infof("Screenshot written to {} ({}x{})", path, img.width, img.height);
    return true;
}

} // namespace Tolvan::Platform
