#pragma once
// Collision volumes. A collider on an object with a Rigidbody, or under one, is part of that body;
// any other collider is static geometry that follows its object when the object is moved. A trigger
// reports overlaps (OnTriggerEnter/Exit) and pushes nothing. Shapes use the object's world scale.
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/bounds.h"

class btCollisionShape;
class btCollisionObject;
class btTriangleIndexVertexArray;
class btBvhTriangleMeshShape;

namespace Tolvan::Platform {

class Rigidbody;
class PhysicsWorld;

class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    void Fields(FieldList& f) override { f("center", center_)("isTrigger", isTrigger_); }
    void OnEnable() override;
    void OnDisable() override;

    // The shape's centre in the object's own frame.
    glm::vec3 Center() const { return center_; }
    void SetCenter(const glm::vec3& c);
    bool IsTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool t);

    // The body this collider is part of (its own object's or the nearest ancestor's), or null.
    Rigidbody* AttachedRigidbody() const { return attached_; }
    // World-space box around the collider as the physics sees it (empty when not simulated).
    Bounds GetBounds() const;
    // True when a world point lies inside the volume (never for a mesh collider).
    bool ContainsPoint(const glm::vec3& world) const;

protected:
    // Builds the shape at the object's world scale; null when there is nothing to collide with.
    virtual std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3& scale) const = 0;
    // Point test in the collider's frame (relative to the centre, world units).
    virtual bool ContainsLocal(const glm::vec3&, const glm::vec3& /*scale*/) const { return false; }
    // Triangle meshes are always standalone static geometry, even under a body.
    virtual bool Convex() const { return true; }
    // Rebuilds the shape after a change of its dimensions.
    void ShapeChanged();

private:
    friend class PhysicsWorld;
    friend class Rigidbody;
    glm::vec3 center_{0};
    bool isTrigger_ = false;

    // Held by the physics world while the collider is simulated.
    std::unique_ptr<btCollisionShape> shape_;
    std::unique_ptr<btCollisionObject> object_; // own object when not part of a body
    Rigidbody* attached_ = nullptr;
    glm::vec3 shapeScale_{1};
    int32_t slot_ = -1; // index in the world's list of standalone colliders
    bool inWorld_ = false;
};

class BoxCollider : public Collider {
public:
    void Fields(FieldList& f) override {
        Collider::Fields(f);
        f("size", size_);
    }
    glm::vec3 Size() const { return size_; }
    void SetSize(const glm::vec3& s);

protected:
    std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3& scale) const override;
    bool ContainsLocal(const glm::vec3& p, const glm::vec3& scale) const override;

private:
    glm::vec3 size_{1};
};

class SphereCollider : public Collider {
public:
    void Fields(FieldList& f) override {
        Collider::Fields(f);
        f("radius", radius_);
    }
    float Radius() const { return radius_; }
    void SetRadius(float r);

protected:
    std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3& scale) const override;
    bool ContainsLocal(const glm::vec3& p, const glm::vec3& scale) const override;

private:
    float radius_ = 0.5f;
};

// A capsule standing along the object's y axis; `height` includes both caps.
class CapsuleCollider : public Collider {
public:
    void Fields(FieldList& f) override {
        Collider::Fields(f);
        f("radius", radius_)("height", height_);
    }
    float Radius() const { return radius_; }
    float Height() const { return height_; }
    void SetRadius(float r);
    void SetHeight(float h);

protected:
    std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3& scale) const override;
    bool ContainsLocal(const glm::vec3& p, const glm::vec3& scale) const override;

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
};

// Triangles for a mesh collider, shared by every collider that uses them.
class CollisionMesh {
public:
    CollisionMesh(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices);
    ~CollisionMesh();
    CollisionMesh(const CollisionMesh&) = delete;
    CollisionMesh& operator=(const CollisionMesh&) = delete;
    size_t TriangleCount() const { return indices_.size() / 3; }
    // The triangles of a model content file (cached per address); null when there is none.
    static std::shared_ptr<const CollisionMesh> FromModel(const std::string& address);

private:
    friend class MeshCollider;
    std::vector<glm::vec3> vertices_;
    std::vector<int> indices_;
    std::unique_ptr<btTriangleIndexVertexArray> array_;
    std::unique_ptr<btBvhTriangleMeshShape> shape_; // at scale 1; scaled copies wrap it
};

// Static triangle geometry (road surfaces). Uses `model` (a model content file) unless a mesh is
// given in code.
class MeshCollider : public Collider {
public:
    std::string model;
    void Fields(FieldList& f) override {
        Collider::Fields(f);
        f("model", model);
    }
    void SetMesh(std::shared_ptr<const CollisionMesh> mesh);
    const std::shared_ptr<const CollisionMesh>& Mesh() const;

protected:
    std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3& scale) const override;
    bool Convex() const override { return false; }

private:
    mutable std::shared_ptr<const CollisionMesh> mesh_;
    mutable std::string resolved_;
};

// A flat ground without end (100 km each way): the plane through the object's position facing its
// up. Always static geometry; a body sliding along it meets no seam.
class PlaneCollider : public Collider {
protected:
    std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3& scale) const override;
    bool Convex() const override { return false; }
};

} // namespace Tolvan::Platform
