/*
 * Fills listed fields from a JSON object, turning unknown keys and unreadable values into
 * warnings.
 */
#include "platform/fields.h"

#include "platform/transform.h"

namespace Tolvan::Platform {

void FieldTraits<glm::quat>::Read(glm::quat& d, const nlohmann::json& j, ReadContext&) {
    glm::vec3 e(0);
    // A short array leaves the other angles at 0 and extra elements are ignored: [0, 90] gives (0,
    // 90, 0).
    for (int i = 0; i < 3 && i < static_cast<int>(j.size()); ++i) e[i] = j[i].get<float>();
    d = EulerToQuat(e);
}

void ReadFields(FieldList& list, const nlohmann::json& j, ReadContext& ctx, const std::string& owner) {
    if (!j.is_object()) {
        ctx.Warn(owner + ": fields must be a JSON object");
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool found = false;
        for (auto& e : list.Entries()) {
            if (it.key() != e.name) continue;
            found = true;
            try {
                // Caught per field, so one bad value does not stop the fields after it.
                e.ops->read(e.ptr, it.value(), ctx);
            } catch (const std::exception& ex) {
                ctx.Warn(owner + "." + it.key() + ": " + ex.what());
            }
            break;
        }
        if (!found) ctx.Warn(owner + ": unknown field '" + it.key() + "'");
    }
}

} // namespace Tolvan::Platform
