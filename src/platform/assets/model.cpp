#include "platform/assets/model.h"

#include <cmath>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <optional>
#include <vector>

#include "platform/assets/asset_registry.h"
#include "platform/log.h"
#include "platform/transform.h"

namespace Tolvan::Platform {

namespace {

// The bend moves a point by an amount that depends only on how far ahead of the camera it is, and
// the road runs along +z: faces are split along z into pieces of at most this many metres. A straight
// piece of length L then strays from the true curve by at most curvature * L^2 / 4 (4.5 mm at the
// game's 0.5 / 1000 and 6 m).
constexpr float kMaxEdgeAlongZ = 6.0f;
constexpr int kMaxSplit = 64;

int SplitsAlongZ(const glm::vec3& modelSpaceEdge) {
    return std::clamp(static_cast<int>(std::ceil(std::abs(modelSpaceEdge.z) / kMaxEdgeAlongZ - 1e-4f)), 1, kMaxSplit);
}

// An opaque box part of the model being built, as the space it fills: faces of other parts that lie
// against or inside it can never be seen.
struct Solid {
    glm::mat4 toLocal; // model space to the box's own unscaled frame (centred)
    glm::vec3 half;    // half its size, in metres
    size_t part;

    bool Contains(const glm::vec3& p) const {
        constexpr float kTolerance = 1e-4f; // metres
        const glm::vec3 l = glm::abs(glm::vec3(toLocal * glm::vec4(p, 1.0f)));
        return l.x <= half.x + kTolerance && l.y <= half.y + kTolerance && l.z <= half.z + kTolerance;
    }
};

// How far in front of a face the test for a covering box looks. A face with a box right in front of
// it (within this distance) is inside the model; a face level with a box's face and facing the same
// way is not.
constexpr float kCoverProbe = 1e-3f;

// Adds vertices and triangles of one part in the part's own frame, then places them.
class PartMesh {
public:
    PartMesh(Model& m, const glm::mat4& place, const glm::mat3& normalPlace, const glm::vec4& color,
             const std::vector<Solid>& solids, size_t part)
        : m_(m), place_(place), normalPlace_(normalPlace), solids_(solids), part_(part) {
        for (int i = 0; i < 4; ++i) color_[i] = static_cast<uint8_t>(std::lround(std::clamp(color[i], 0.0f, 1.0f) * 255.0f));
    }

    uint32_t Vertex(const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
        MeshVertex v;
        v.position = glm::vec3(place_ * glm::vec4(p, 1.0f));
        glm::vec3 wn = normalPlace_ * n;
        float len = glm::length(wn);
        v.normal = len > 1e-8f ? wn / len : glm::vec3(0, 1, 0);
        for (int i = 0; i < 4; ++i) v.color[i] = color_[i];
        v.uv = uv;
        m_.vertices.push_back(v);
        return static_cast<uint32_t>(m_.vertices.size() - 1);
    }

    // A triangle facing away from the inside: in this left-handed frame a face seen from outside runs
    // counter-clockwise on screen, which makes cross(b - a, c - a) point inward. One that another
    // opaque box of the model covers is left out.
    void Triangle(uint32_t a, uint32_t b, uint32_t c) {
        const auto& va = m_.vertices[a];
        const auto& vb = m_.vertices[b];
        const auto& vc = m_.vertices[c];
        glm::vec3 cr = glm::cross(vb.position - va.position, vc.position - va.position);
        glm::vec3 outward = va.normal + vb.normal + vc.normal;
        if (glm::dot(cr, outward) > 0) std::swap(b, c);
        if (Covered(va.position, vb.position, vc.position, outward)) return;
        m_.indices.insert(m_.indices.end(), {a, b, c});
    }
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

    // How many pieces an edge of the part's own frame is cut into.
    int Splits(const glm::vec3& partEdge) const { return SplitsAlongZ(glm::mat3(place_) * partEdge); }

    // A flat rectangle centred on `c`, spanning `u` and `v` (full lengths), facing `n`.
    void Face(const glm::vec3& c, const glm::vec3& n, const glm::vec3& u, const glm::vec3& v) {
        const int su = Splits(u), sv = Splits(v);
        uint32_t first = static_cast<uint32_t>(m_.vertices.size());
        for (int j = 0; j <= sv; ++j)
            for (int i = 0; i <= su; ++i) {
                float a = static_cast<float>(i) / su, b = static_cast<float>(j) / sv;
                Vertex(c + u * (a - 0.5f) + v * (b - 0.5f), n, {a, b});
            }
        auto at = [&](int i, int j) { return first + static_cast<uint32_t>(j * (su + 1) + i); };
        for (int j = 0; j < sv; ++j)
            for (int i = 0; i < su; ++i) Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    }

private:
    // Whether another opaque box of the model fills the space right in front of a triangle: then it
    // can never be seen. A box is convex: the triangle's corners inside it mean all of it.
    bool Covered(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& outward) const {
        const float len = glm::length(outward);
        if (len < 1e-8f) return false;
        const glm::vec3 probe = outward * (kCoverProbe / len);
        for (const Solid& s : solids_)
            if (s.part != part_ && s.Contains(a + probe) && s.Contains(b + probe) && s.Contains(c + probe)) return true;
        return false;
    }

    Model& m_;
    glm::mat4 place_;
    glm::mat3 normalPlace_;
    uint8_t color_[4];
    const std::vector<Solid>& solids_;
    size_t part_;
};

// Drops the vertices from `firstVertex` on that no triangle uses (those of covered faces), keeping
// the order of the rest.
void DropUnusedVertices(Model& model, size_t firstVertex) {
    std::vector<bool> used(model.vertices.size() - firstVertex, false);
    for (uint32_t index : model.indices)
        if (index >= firstVertex) used[index - firstVertex] = true;
    std::vector<uint32_t> remap(used.size());
    uint32_t next = static_cast<uint32_t>(firstVertex);
    for (size_t k = 0; k < used.size(); ++k)
        if (used[k]) {
            model.vertices[next] = model.vertices[firstVertex + k];
            remap[k] = next++;
        }
    model.vertices.resize(next);
    for (uint32_t& index : model.indices)
        if (index >= firstVertex) index = remap[index - firstVertex];
}

void Box(PartMesh& pm) {
    const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    pm.Face(X * 0.5f, X, Z, Y);
    pm.Face(-X * 0.5f, -X, Z, Y);
    pm.Face(Y * 0.5f, Y, X, Z);
    pm.Face(-Y * 0.5f, -Y, X, Z);
    pm.Face(Z * 0.5f, Z, X, Y);
    pm.Face(-Z * 0.5f, -Z, X, Y);
}

void Plane(PartMesh& pm) { pm.Face(glm::vec3(0), glm::vec3(0, 1, 0), glm::vec3(1, 0, 0), glm::vec3(0, 0, 1)); }

void Cylinder(PartMesh& pm, int segments) {
    const int n = std::max(3, segments);
    const int sy = pm.Splits(glm::vec3(0, 1, 0));
    std::vector<uint32_t> rows;
    for (int j = 0; j <= sy; ++j) {
        float y = static_cast<float>(j) / sy - 0.5f;
        for (int k = 0; k <= n; ++k) {
            float t = glm::two_pi<float>() * k / n;
            glm::vec3 dir(std::cos(t), 0, std::sin(t));
            rows.push_back(pm.Vertex(dir * 0.5f + glm::vec3(0, y, 0), dir, {static_cast<float>(k) / n, y + 0.5f}));
        }
    }
    for (int j = 0; j < sy; ++j)
        for (int k = 0; k < n; ++k) {
            uint32_t a = rows[j * (n + 1) + k], b = rows[j * (n + 1) + k + 1];
            uint32_t c = rows[(j + 1) * (n + 1) + k + 1], d = rows[(j + 1) * (n + 1) + k];
            pm.Quad(a, b, c, d);
        }
    for (int side = -1; side <= 1; side += 2) {
        glm::vec3 nrm(0, static_cast<float>(side), 0);
        uint32_t centre = pm.Vertex(nrm * 0.5f, nrm, {0.5f, 0.5f});
        std::vector<uint32_t> ring;
        for (int k = 0; k <= n; ++k) {
            float t = glm::two_pi<float>() * k / n;
            ring.push_back(pm.Vertex(glm::vec3(std::cos(t) * 0.5f, side * 0.5f, std::sin(t) * 0.5f), nrm,
                                     {0.5f + std::cos(t) * 0.5f, 0.5f + std::sin(t) * 0.5f}));
        }
        for (int k = 0; k < n; ++k) pm.Triangle(centre, ring[k], ring[k + 1]);
    }
}

// An ellipsoid of `radii` as rows from the south pole to the north pole; with `halfGap` > 0 the two
// halves are pulled apart by that much each way (a capsule). Used by the sphere and the capsule.
void RoundRows(PartMesh& pm, int longitude, int latitude, const glm::vec3& radii, float halfGap) {
    std::vector<uint32_t> grid;
    // Capsules repeat the equator row so that the straight part between the caps has its own rows.
    std::vector<std::pair<float, float>> rows; // latitude angle, centre offset
    for (int j = 0; j <= latitude; ++j) {
        float phi = -glm::half_pi<float>() + glm::pi<float>() * j / latitude;
        if (halfGap > 0 && j * 2 == latitude) {
            rows.push_back({phi, -halfGap});
            rows.push_back({phi, halfGap});
        } else {
            rows.push_back({phi, phi < 0 ? -halfGap : halfGap});
        }
    }
    const glm::vec3 r2 = radii * radii;
    for (size_t j = 0; j < rows.size(); ++j) {
        auto [phi, offset] = rows[j];
        for (int k = 0; k <= longitude; ++k) {
            float t = glm::two_pi<float>() * k / longitude;
            glm::vec3 unit(std::cos(phi) * std::cos(t), std::sin(phi), std::cos(phi) * std::sin(t));
            glm::vec3 p = unit * radii;
            glm::vec3 n = p / glm::max(r2, glm::vec3(1e-12f));
            grid.push_back(pm.Vertex(p + glm::vec3(0, offset, 0), n,
                                     {static_cast<float>(k) / longitude, static_cast<float>(j) / (rows.size() - 1)}));
        }
    }
    const int w = longitude + 1;
    for (size_t j = 0; j + 1 < rows.size(); ++j)
        for (int k = 0; k < longitude; ++k) {
            uint32_t a = grid[j * w + k], b = grid[j * w + k + 1], c = grid[(j + 1) * w + k + 1], d = grid[(j + 1) * w + k];
            if (j == 0) {
                pm.Triangle(a, c, d); // the pole row collapses to a point
            } else if (j + 2 == rows.size()) {
                pm.Triangle(a, b, c);
            } else {
                pm.Quad(a, b, c, d);
            }
        }
}

bool ReadVec3(const nlohmann::ordered_json& part, const char* key, glm::vec3& out) {
    auto it = part.find(key);
    if (it == part.end()) return true;
    if (!it->is_array() || it->size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
        if (!(*it)[i].is_number()) return false;
        out[i] = (*it)[i].get<float>();
    }
    return true;
}

} // namespace

bool ModelBuilder::ParseColor(const nlohmann::ordered_json& j, glm::vec4& out) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s.size() != 7 && s.size() != 9) return false;
        if (s[0] != '#') return false;
        glm::vec4 c(1);
        for (size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
            char* end = nullptr;
            std::string byte = s.substr(i, 2);
            long v = std::strtol(byte.c_str(), &end, 16);
            if (!end || *end) return false;
            c[static_cast<int>(k)] = static_cast<float>(v) / 255.0f;
        }
        out = c;
        return true;
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        glm::vec4 c(1);
        for (size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) return false;
            float v = j[i].get<float>();
            if (v < 0 || v > 1) return false;
            c[static_cast<int>(i)] = v;
        }
        out = c;
        return true;
    }
    return false;
}

namespace {

// One part read from its content entry, placed in the model.
struct PlacedPart {
    std::string shape;
    glm::vec3 size;
    glm::vec4 color;
    int segments;
    glm::mat4 place;       // the unit shape (or, for a capsule, the shape at its size) into the model
    glm::mat3 normalPlace; // normals along
    glm::mat4 rigid;       // rotation and position only
};

// Boxes, planes, cylinders and spheres are unit shapes scaled by the size; the capsule is built at
// its size so that its caps stay round.
void FitShape(PlacedPart& placed) {
    const bool flat = placed.shape == "plane";
    const glm::vec3 scale = placed.shape == "capsule" ? glm::vec3(1) : glm::vec3(placed.size.x, flat ? 1.0f : placed.size.y, placed.size.z);
    placed.place = placed.rigid * glm::scale(glm::mat4(1), scale);
    placed.normalPlace = glm::mat3(placed.rigid) * glm::mat3(glm::scale(glm::mat4(1), 1.0f / scale));
}

// Whether the part fills its space: an opaque box hides what lies inside it or right against it.
bool IsSolidBox(const PlacedPart& placed) { return placed.shape == "box" && placed.color.a >= 1.0f; }

// Reads part `i`; faults are logged when `report` is set and leave the part out.
std::optional<PlacedPart> ReadPart(const nlohmann::ordered_json& part, size_t i, const std::string& address, bool report) {
    if (!part.is_object()) {
        if (report) Log::Warningf("Model '{}': part {} is not an object; left out", address, i);
        return std::nullopt;
    }
    PlacedPart placed;
    placed.shape = part.contains("shape") && part["shape"].is_string() ? part["shape"].get<std::string>() : "";
    glm::vec3 position(0), rotation(0), size(1);
    if (!ReadVec3(part, "position", position) || !ReadVec3(part, "rotation", rotation) || !ReadVec3(part, "size", size)) {
        if (report) Log::Warningf("Model '{}': part {} has a position, rotation or size that is not three numbers; left out", address, i);
        return std::nullopt;
    }
    placed.color = glm::vec4(1);
    if (part.contains("color") && !ModelBuilder::ParseColor(part["color"], placed.color) && report)
        Log::Warningf("Model '{}': part {} has an unreadable color; white used", address, i);
    placed.segments = 12;
    if (part.contains("segments") && part["segments"].is_number_integer())
        placed.segments = std::clamp(part["segments"].get<int>(), 3, 64);

    const glm::quat rot = EulerToQuat(rotation);
    if (size.x <= 0 || size.z <= 0 || (placed.shape != "plane" && size.y <= 0)) {
        if (report) Log::Warningf("Model '{}': part {} has a size that is not positive; left out", address, i);
        return std::nullopt;
    }
    placed.size = size;
    placed.rigid = glm::translate(glm::mat4(1), position) * glm::mat4_cast(rot);
    FitShape(placed);
    return placed;
}

// The coarser versions' round parts: `detail` 1 gives them half their segments (at least 6), 2 draws
// them as the boxes around them.
void Coarsen(PlacedPart& placed, int detail) {
    if (placed.shape != "cylinder" && placed.shape != "sphere" && placed.shape != "capsule") return;
    if (detail >= 2) {
        placed.shape = "box";
        FitShape(placed);
    } else if (detail == 1) {
        placed.segments = std::min(placed.segments, std::max(6, placed.segments / 2));
    }
}

// The faces of the biggest opaque box part that the builder draws as one piece each (those not
// cut along the road), for the renderer to hide what lies behind them.
void AddOccluderFaces(Model& model, const std::vector<std::optional<PlacedPart>>& placedParts) {
    const PlacedPart* biggest = nullptr;
    for (const auto& placed : placedParts)
        if (placed && IsSolidBox(*placed) &&
            (!biggest || placed->size.x * placed->size.y * placed->size.z > biggest->size.x * biggest->size.y * biggest->size.z))
            biggest = &*placed;
    if (!biggest) return;
    const glm::mat3 turn(biggest->rigid);
    const glm::vec3 centre(biggest->rigid[3]);
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            glm::vec3 n(0), u(0), v(0);
            n[axis] = side;
            u[(axis + 1) % 3] = biggest->size[(axis + 1) % 3];
            v[(axis + 2) % 3] = biggest->size[(axis + 2) % 3];
            const glm::vec3 nm = turn * n, um = turn * u, vm = turn * v;
            if (SplitsAlongZ(um) > 1 || SplitsAlongZ(vm) > 1) continue; // drawn in pieces that the bend moves apart
            const glm::vec3 c = centre + nm * (0.5f * biggest->size[axis]);
            std::array<glm::vec3, 4> q = {c - um * 0.5f - vm * 0.5f, c + um * 0.5f - vm * 0.5f, c + um * 0.5f + vm * 0.5f,
                                          c - um * 0.5f + vm * 0.5f};
            // Counter-clockwise from outside, as the triangles are (see PartMesh::Triangle).
            if (glm::dot(glm::cross(q[1] - q[0], q[2] - q[0]), nm) > 0) std::swap(q[1], q[3]);
            model.occluderFaces.push_back(q);
        }
}

} // namespace

void ModelBuilder::AddParts(Model& model, const nlohmann::ordered_json& parts, const std::string& address, int detail) {
    const bool report = detail == 0; // the coarser builds repeat the same faults
    if (!parts.is_array()) {
        Log::Warningf("Model '{}': \"parts\" must be a list", address);
        return;
    }
    std::vector<std::optional<PlacedPart>> placedParts;
    placedParts.reserve(parts.size());
    std::vector<Solid> solids;
    for (size_t i = 0; i < parts.size(); ++i) placedParts.push_back(ReadPart(parts[i], i, address, report));
    for (auto& placed : placedParts)
        if (placed) Coarsen(*placed, detail);
    for (size_t i = 0; i < placedParts.size(); ++i)
        if (placedParts[i] && IsSolidBox(*placedParts[i]))
            solids.push_back(Solid{glm::inverse(placedParts[i]->rigid), placedParts[i]->size * 0.5f, i});
    const size_t firstVertex = model.vertices.size();
    for (size_t i = 0; i < placedParts.size(); ++i) {
        if (!placedParts[i]) continue;
        const PlacedPart& placed = *placedParts[i];
        PartMesh pm(model, placed.place, placed.normalPlace, placed.color, solids, i);
        if (placed.shape == "box") {
            Box(pm);
        } else if (placed.shape == "plane") {
            Plane(pm);
        } else if (placed.shape == "cylinder") {
            Cylinder(pm, placed.segments);
        } else if (placed.shape == "sphere") {
            RoundRows(pm, placed.segments, std::max(4, placed.segments / 2 + (placed.segments / 2) % 2), glm::vec3(0.5f), 0.0f);
        } else if (placed.shape == "capsule") {
            const glm::vec3& size = placed.size;
            float rx = size.x * 0.5f, rz = size.z * 0.5f, ry = std::min(rx, rz);
            float half = std::max(size.y * 0.5f - ry, 0.0f);
            RoundRows(pm, placed.segments, std::max(4, placed.segments / 2 + (placed.segments / 2) % 2), glm::vec3(rx, ry, rz), half);
        } else if (report) {
            Log::Warningf("Model '{}': part {} has unknown shape '{}'; left out", address, i, placed.shape);
        }
    }
    DropUnusedVertices(model, firstVertex);
    if (detail == 0) AddOccluderFaces(model, placedParts);
}

void ModelBuilder::ComputeBounds(Model& model) {
    if (model.vertices.empty()) {
        model.bounds = Bounds();
        return;
    }
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (auto& v : model.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    model.bounds = Bounds::FromMinMax(lo, hi);
}

ModelLibrary& ModelLibrary::Get() {
    // Shared by every world (main thread only): a model is read-only once built, and the renderer's
    // GPU copies are kept by the models they were made of, so the library outlives every world.
    static ModelLibrary lib;
    return lib;
}

std::shared_ptr<const Model> ModelLibrary::Add(const std::string& address, std::shared_ptr<const Model> model) {
    auto [it, inserted] = models_.emplace(address, std::move(model));
    if (inserted) missing_.erase(address);
    return it->second;
}

void ModelLibrary::Clear() {
    models_.clear();
    missing_.clear();
}

std::shared_ptr<const Model> ModelLibrary::Find(const std::string& address) {
    if (address.empty()) return nullptr;
    if (auto it = models_.find(address); it != models_.end()) return it->second;
    if (missing_.count(address)) return nullptr;
    const AssetEntry* e = AssetRegistry::Get().Find(address);
    if (!e || e->type != "model") {
        if (e) {
            Log::Warningf("Asset '{}' is not a model", address);
        } else {
            Log::Warningf("Model '{}' not found", address);
        }
        missing_.insert(address);
        return nullptr;
    }
    auto build = [&](int detail) {
        auto m = std::make_shared<Model>();
        m->address = address;
        if (e->data.contains("parts")) ModelBuilder::AddParts(*m, e->data["parts"], address, detail);
        ModelBuilder::ComputeBounds(*m);
        return m;
    };
    if (!e->data.contains("parts")) Log::Warningf("Model '{}' has no parts", address);
    auto model = build(0);
    size_t previous = model->TriangleCount();
    for (int level = 0; level < 2; ++level) {
        auto coarse = build(level + 1);
        if (coarse->TriangleCount() >= previous) continue; // no coarser than the level above
        coarse->bounds = model->bounds;
        coarse->occluderFaces = model->occluderFaces;
        previous = coarse->TriangleCount();
        model->coarser[level] = std::move(coarse);
    }
    if (!model->coarser[1]) model->coarser[1] = model->coarser[0];
    models_[address] = model;
    return model;
}

} // namespace Tolvan::Platform
