/*
 * Keeps named float and vec4 values in two process-wide maps, so the code that sets a value and
 * the code that reads it need not know each other. WorldBend::FromCamera reads "_Curvature" and
 * "_Distance" from here; while unset they come back as zero and the bend is off.
 */
#pragma once
// Global shader parameters by name ("_Curvature", "_Distance", ...). Exists headless too: the
// renderer reads it each frame, the game writes it.
#include <glm/glm.hpp>
#include <string>
#include <unordered_map>

namespace Tolvan::Platform {

class ShaderGlobals {
public:
    static void SetFloat(const std::string& name, float v) { Floats()[name] = v; }
    static void SetVector(const std::string& name, const glm::vec4& v) { Vectors()[name] = v; }
    // Looks the name up without inserting it, so reading an unset name leaves the map unchanged.
    static float GetFloat(const std::string& name, float fallback = 0) {
        auto it = Floats().find(name);
        return it == Floats().end() ? fallback : it->second;
    }
    static glm::vec4 GetVector(const std::string& name, const glm::vec4& fallback = glm::vec4(0)) {
        auto it = Vectors().find(name);
        return it == Vectors().end() ? fallback : it->second;
    }
    static void Clear() {
        Floats().clear();
        Vectors().clear();
    }

private:
    static std::unordered_map<std::string, float>& Floats() {
        static std::unordered_map<std::string, float> m;
        return m;
    }
    static std::unordered_map<std::string, glm::vec4>& Vectors() {
        static std::unordered_map<std::string, glm::vec4> m;
        return m;
    }
};

} // namespace Tolvan::Platform
