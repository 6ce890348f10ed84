/*
 * Gives game objects box, sphere, capsule, mesh and plane shapes for Bullet. Enabling a collider
 * adds it to its physics world and disabling takes it out; a shape setter on one already there has
 * the world rebuild it. BuildShape puts the object's scale into the Bullet shape (a plane ignores
 * it), which leaves position and rotation to be applied afterwards. The point tests of box, sphere
 * and capsule work without Bullet, measuring an unrotated point against the scaled size. Mesh
 * colliders that name the same model share one set of triangle data.
 */
#include "platform/physics/collider.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <algorithm>
#include <btBulletDynamicsCommon.h>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/physics/bullet_math.h"
#include "platform/physics/physics_world.h"
#include "platform/assets/model.h"
#include "platform/world.h"

namespace Tolvan::Platform {

using detail::ToBt;
using detail::ToGlm;

namespace {
constexpr float kMinExtent = 1e-4f;
float MaxAbs(const glm::vec3& s) { return std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)}); }
} // namespace

// ---- Collider ----

Collider::Collider() = default;
Collider::~Collider() = default;

void Collider::OnEnable() {
    if (PhysicsWorld* w = PhysicsWorld::Of(*this)) w->AddCollider(*this);
}

void Collider::OnDisable() {
    if (!inWorld_) return;
    if (PhysicsWorld* w = PhysicsWorld::Of(*this)) w->RemoveCollider(*this);
}

void Collider::ShapeChanged() {
    // Outside a world there is nothing to rebuild; the new value just waits in its field.
    if (!inWorld_) return;
    if (PhysicsWorld* w = PhysicsWorld::Of(*this)) w->RebuildCollider(*this);
}

void Collider::SetCenter(const glm::vec3& c) {
    center_ = c;
    ShapeChanged();
}

void Collider::SetIsTrigger(bool t) {
    if (isTrigger_ == t) return;
    isTrigger_ = t;
    if (!inWorld_) return;
    if (PhysicsWorld* w = PhysicsWorld::Of(*this)) {
        // Changing between trigger and solid goes through a full removal and addition, not just a
        // new shape.
        w->RemoveCollider(*this);
        w->AddCollider(*this);
    }
}

Bounds Collider::GetBounds() const {
    const Transform& t = gameObject().transform();
    const glm::vec3 c = t.TransformPoint(center_);
    if (!shape_) return Bounds(c, glm::vec3(0));
    btVector3 lo, hi;
    // Only position and rotation go in: the shape already holds the scale.
    shape_->getAabb(ToBt(c, t.Rotation()), lo, hi);
    return Bounds::FromMinMax(ToGlm(lo), ToGlm(hi));
}

bool Collider::ContainsPoint(const glm::vec3& world) const {
    const Transform& t = gameObject().transform();
    // Scale stays in local: a box of size 1 at scale 2 has half extent 1, so a point 0.9 from the
    // centre along one axis counts as inside.
    const glm::vec3 local = glm::inverse(t.Rotation()) * (world - t.TransformPoint(center_));
    return ContainsLocal(local, t.LossyScale());
}

// ---- Box ----

void BoxCollider::SetSize(const glm::vec3& s) {
    size_ = s;
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> BoxCollider::BuildShape(const glm::vec3& scale) const {
    // abs allows for mirrored scales, and the minimum keeps a flat box from having no thickness.
    const glm::vec3 half = glm::max(glm::abs(size_ * scale) * 0.5f, glm::vec3(kMinExtent));
    // Bullet keeps its margin inside these extents (smaller for small boxes), so the size is exact.
    return std::make_unique<btBoxShape>(ToBt(half));
}

bool BoxCollider::ContainsLocal(const glm::vec3& p, const glm::vec3& scale) const {
    const glm::vec3 half = glm::abs(size_ * scale) * 0.5f;
    return std::abs(p.x) <= half.x && std::abs(p.y) <= half.y && std::abs(p.z) <= half.z;
}

// ---- Sphere ----

void SphereCollider::SetRadius(float r) {
    radius_ = r;
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> SphereCollider::BuildShape(const glm::vec3& scale) const {
    // A sphere cannot be stretched, so the largest axis counts: radius 0.5 at scale (1, 2, 3)
    // gives 1.5.
    return std::make_unique<btSphereShape>(std::max(std::abs(radius_) * MaxAbs(scale), kMinExtent));
}

bool SphereCollider::ContainsLocal(const glm::vec3& p, const glm::vec3& scale) const {
    const float r = std::abs(radius_) * MaxAbs(scale);
    return glm::dot(p, p) <= r * r;
}

// ---- Capsule ----

void CapsuleCollider::SetRadius(float r) {
    radius_ = r;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float h) {
    height_ = h;
    ShapeChanged();
}

namespace {
struct CapsuleSize {
    float radius, halfSegment;
};
// Height includes both caps: at scale 1, radius 0.5 and height 2 leave a half segment of 0.5. A
// height below the diameter gives 0, which is a sphere.
CapsuleSize CapsuleAt(float radius, float height, const glm::vec3& scale) {
    const float r = std::max(std::abs(radius) * std::max(std::abs(scale.x), std::abs(scale.z)), kMinExtent);
    const float h = std::abs(height * scale.y);
    return {r, std::max(0.0f, h * 0.5f - r)};
}
} // namespace

std::unique_ptr<btCollisionShape> CapsuleCollider::BuildShape(const glm::vec3& scale) const {
    const CapsuleSize c = CapsuleAt(radius_, height_, scale);
    // Bullet's capsule height runs between the cap centres, hence twice the half segment.
    return std::make_unique<btCapsuleShape>(c.radius, 2.0f * c.halfSegment);
}

bool CapsuleCollider::ContainsLocal(const glm::vec3& p, const glm::vec3& scale) const {
    const CapsuleSize c = CapsuleAt(radius_, height_, scale);
    const glm::vec3 onAxis(0, std::clamp(p.y, -c.halfSegment, c.halfSegment), 0);
    const glm::vec3 d = p - onAxis;
    return glm::dot(d, d) <= c.radius * c.radius;
}

// ---- Mesh ----

CollisionMesh::CollisionMesh(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices)
    : vertices_(std::move(vertices)) {
    // Whole triangles only: 7 indices give 2 triangles and the last index is ignored.
    const size_t triangles = indices.size() / 3;
    indices_.reserve(triangles * 3);
    for (size_t i = 0; i < triangles * 3; ++i) {
        if (indices[i] >= vertices_.size()) {
            Log::Warningf("Collision mesh: index {} is out of range ({} vertices); the mesh is left empty", indices[i],
                          vertices_.size());
            // One bad index empties the mesh; shape_ then stays null and BuildShape returns no
            // shape.
            indices_.clear();
            return;
        }
        indices_.push_back(static_cast<int>(indices[i]));
    }
    if (indices_.empty()) return;
    static_assert(sizeof(glm::vec3) == 3 * sizeof(btScalar), "vertex layout must match Bullet's");
    // Bullet keeps pointers into both vectors without copying, so they must not change or move
    // while the shape exists.
    array_ = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(indices_.size() / 3), indices_.data(), static_cast<int>(3 * sizeof(int)),
        static_cast<int>(vertices_.size()), reinterpret_cast<btScalar*>(vertices_.data()),
        static_cast<int>(sizeof(glm::vec3)));
    shape_ = std::make_unique<btBvhTriangleMeshShape>(array_.get(), true);
}

CollisionMesh::~CollisionMesh() = default;

std::shared_ptr<const CollisionMesh> CollisionMesh::FromModel(ModelLibrary& models, const std::string& address) {
    // Shared by every world (main thread only): a collision mesh is read-only once built from its model.
    static std::unordered_map<std::string, std::shared_ptr<const CollisionMesh>> cache;
    auto it = cache.find(address);
    if (it != cache.end()) return it->second;
    std::shared_ptr<const CollisionMesh> mesh;
    if (auto model = models.Find(address)) {
        std::vector<glm::vec3> v;
        v.reserve(model->vertices.size());
        for (auto& mv : model->vertices) v.push_back(mv.position);
        mesh = std::make_shared<CollisionMesh>(std::move(v), model->indices);
    }
    // A failed lookup is stored as null too, so later calls for that address return null without
    // searching again.
    cache[address] = mesh;
    return mesh;
}

void MeshCollider::SetMesh(std::shared_ptr<const CollisionMesh> mesh) {
    auto old = std::move(mesh_); // kept until the shape that uses it is rebuilt
    mesh_ = std::move(mesh);
    // Marks the current address as dealt with, so Mesh() does not load the model over a mesh set
    // to null here.
    resolved_ = model;
    ShapeChanged();
}

const std::shared_ptr<const CollisionMesh>& MeshCollider::Mesh() const {
    if (!mesh_ && !model.empty() && resolved_ != model) {
        // Set before the lookup, so a missing model is tried and warned about once, not on each
        // call.
        resolved_ = model;
        mesh_ = CollisionMesh::FromModel(GetSubsystem<ModelLibrary>(), model);
        if (!mesh_) Log::Warningf("Mesh collider on '{}': no model '{}'", gameObject().Name(), model);
    }
    return mesh_;
}

std::unique_ptr<btCollisionShape> MeshCollider::BuildShape(const glm::vec3& scale) const {
    const auto& m = Mesh();
    if (!m || !m->shape_) return nullptr;
    // The wrapper applies the scale over the shared triangle tree, which it holds by raw pointer,
    // so the mesh must outlive it.
    return std::make_unique<btScaledBvhTriangleMeshShape>(m->shape_.get(), ToBt(scale));
}

// ---- Plane ----

namespace {
// Bullet gives a plane a box of +-1e18 around it, and the broadphase's tree, whose volumes overflow
// with it, corrupts itself when rebuilt. This plane reports a box that is large for any scene the
// floating origin keeps near 0, but finite, and as deep on its solid side as on its open one (a
// body that has sunk into it must still meet it).
class BoundedPlaneShape : public btStaticPlaneShape {
public:
    BoundedPlaneShape() : btStaticPlaneShape(btVector3(0, 1, 0), 0) {}
    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override {
        const btVector3 half(kHalfExtent, kHalfExtent, kHalfExtent);
        // The box is the same at any rotation: 1e5 each way from the plane's origin.
        aabbMin = t.getOrigin() - half;
        aabbMax = t.getOrigin() + half;
    }

private:
    static constexpr float kHalfExtent = 1e5f;
};
} // namespace

// Scale is ignored, since an infinite plane looks the same at any size.
std::unique_ptr<btCollisionShape> PlaneCollider::BuildShape(const glm::vec3&) const {
    return std::make_unique<BoundedPlaneShape>();
}

} // namespace Tolvan::Platform
