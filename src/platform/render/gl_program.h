#pragma once
// A linked GLSL program with its uniform locations looked up once. Sources are written in the
// common subset of GLSL 3.30 and GLSL ES 3.00; the version line is chosen for the context.
#include "platform/render/gl.h"

#include <string>
#include <unordered_map>

namespace Tolvan::Platform {

class GlProgram {
public:
    GlProgram() = default;
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    // Compiles and links; faults are logged with `name`. False when it did not build.
    // `defines` (e.g. "#define TEXTURED\n") goes before both bodies.
    bool Build(const char* name, const char* vertexBody, const char* fragmentBody, bool gles, const char* defines = "");
    GLuint Id() const { return id_; }
    // -1 when the program has no such active uniform.
    GLint Uniform(const char* name);

private:
    GLuint id_ = 0;
    std::unordered_map<std::string, GLint> uniforms_;
};

} // namespace Tolvan::Platform
