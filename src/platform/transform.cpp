/*
 * Stores position, rotation and scale relative to the parent and derives world values by walking
 * up the parent chain. Setters write a local value and mark the whole subtree dirty; LocalToWorld
 * then rebuilds its cached matrix on the next read, asking the parent for its matrix first. World
 * setters convert into the parent's space and go through the local setters. SetParent relinks the
 * child lists before it computes new local values.
 */
#include "platform/transform.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <string>

#include "platform/game_object.h"
#include "platform/scene.h"

namespace Tolvan::Platform {

glm::quat EulerToQuat(const glm::vec3& e) {
    const glm::vec3 r = glm::radians(e);
    glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return qy * qx * qz; // z first, then x, then y
}

static float Wrap360(float d) {
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    // Rounding can land on a full turn: -0.000001 + 360 becomes 360 as a float, so values this
    // close snap to 0 and the result stays below 360.
    if (d >= 360.0f - 1e-4f) d = 0;
    return d;
}

glm::vec3 QuatToEuler(const glm::quat& q) {
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    auto R = [&](int row, int col) { return m[col][row]; };
    const float sx = std::clamp(-R(1, 2), -1.0f, 1.0f);
    float x = std::asin(sx), y, z;
    // Near x = ±90 degrees, y and z turn about the same line and can't be told apart, so z becomes
    // 0 and y carries the combined turn.
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(R(0, 2), R(2, 2));
        z = std::atan2(R(1, 0), R(1, 1));
    } else {
        y = std::atan2(-R(2, 0), R(0, 0));
        z = 0;
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

void Transform::MarkDirty() {
    hasChanged = true;
    dirty_ = true;
    for (Transform* c : children_) c->MarkDirty();
}

void Transform::SetLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    dirty_ = false;
    MarkDirty();
}
void Transform::SetLocalRotation(const glm::quat& r) {
    localRotation_ = glm::normalize(r);
    dirty_ = false;
    MarkDirty();
}
void Transform::SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    dirty_ = false;
    MarkDirty();
}

const glm::mat4& Transform::LocalToWorld() const {
    if (dirty_) {
        glm::mat4 local = glm::translate(glm::mat4(1), localPosition_) * glm::mat4_cast(localRotation_) *
                          glm::scale(glm::mat4(1), localScale_);
        world_ = parent_ ? parent_->LocalToWorld() * local : local;
        dirty_ = false;
    }
    return world_;
}

glm::vec3 Transform::Position() const { return glm::vec3(LocalToWorld()[3]); }

// Multiplies the quaternions up the chain rather than reading the matrix, so scale doesn't distort
// the result.
glm::quat Transform::Rotation() const {
    glm::quat r = localRotation_;
    for (Transform* p = parent_; p; p = p->parent_) r = p->localRotation_ * r;
    return r;
}

// A per-axis product that ignores rotation, so it is approximate when a rotated child sits under
// uneven scale.
glm::vec3 Transform::LossyScale() const {
    glm::vec3 s = localScale_;
    for (Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
    return s;
}

void Transform::SetPosition(const glm::vec3& p) {
    SetLocalPosition(parent_ ? glm::vec3(parent_->WorldToLocal() * glm::vec4(p, 1)) : p);
}

void Transform::SetRotation(const glm::quat& r) {
    SetLocalRotation(parent_ ? glm::inverse(parent_->Rotation()) * r : r);
}

void Transform::SetPositionAndRotation(const glm::vec3& p, const glm::quat& r) {
    SetPosition(p);
    SetRotation(r);
}

void Transform::Rotate(const glm::vec3& e) { SetLocalRotation(localRotation_ * EulerToQuat(e)); }

// A transform counts as a child of itself, which is how SetParent also refuses to parent one to
// itself.
bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

Transform& Transform::Root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

int Transform::SiblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    s.erase(std::find(s.begin(), s.end(), this));
    // Clamped after the erase: among four siblings three remain, so index 9 becomes 3, the last
    // place.
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

// An empty path gives this transform. Among children of equal name the first wins, with no retry
// through the others.
Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : t->children_)
            if (c->gameObject().Name() == name) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        t = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<Transform*>(t);
}

void Transform::SetParent(Transform* parent, bool keepWorld) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(*this)) return; // would make a cycle
    // Read before the relinking, since these values depend on the old parent.
    glm::vec3 wp = Position();
    glm::quat wr = Rotation();
    glm::vec3 ws = LossyScale();
    if (parent_) {
        auto& s = parent_->children_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    // An object lives in the scene of its parent.
    if (parent_ && parent_->owner_.GetScene() != owner_.GetScene()) owner_.MoveToScene(parent_->owner_.GetScene());
    dirty_ = false;
    if (keepWorld) {
        localPosition_ = parent_ ? glm::vec3(parent_->WorldToLocal() * glm::vec4(wp, 1)) : wp;
        localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->Rotation()) * wr) : wr;
        glm::vec3 ps = parent_ ? parent_->LossyScale() : glm::vec3(1);
        localScale_ = ws / ps;
    }
    MarkDirty();
    owner_.UpdateActiveInHierarchy(parent_ ? parent_->owner_.ActiveInHierarchy() : true);
}

} // namespace Tolvan::Platform
