/*
 * Builds a GLSL program from two bodies that share one generated header, then answers uniform
 * lookups from a cache. Build compiles both stages, links them and swaps the result in only on
 * success, so a failed rebuild leaves the earlier program and its locations usable. A GL context
 * must be current for building, first lookups and destruction.
 */
#include "platform/render/gl_program.h"

#include <vector>

#include "platform/log.h"

namespace Tolvan::Platform {

namespace {
GLuint Compile(GLenum type, const std::string& src, const char* name) {
    GLuint s = glCreateShader(type);
    const char* text = src.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // At least one zeroed byte keeps the log a valid empty string when the driver reports
        // length 0.
        std::vector<char> log(static_cast<size_t>(std::max(len, 1)));
        glGetShaderInfoLog(s, len, nullptr, log.data());
        Log::Errorf("Shader '{}' ({}) does not compile: {}", name, type == GL_VERTEX_SHADER ? "vertex" : "fragment", log.data());
        glDeleteShader(s);
        return 0;
    }
    return s;
}
} // namespace

GlProgram::~GlProgram() {
    if (id_) glDeleteProgram(id_);
}

bool GlProgram::Build(const char* name, const char* vertexBody, const char* fragmentBody, bool gles, const char* defines) {
    const std::string header =
        std::string(gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n") + defines;
    GLuint vs = Compile(GL_VERTEX_SHADER, header + vertexBody, name);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, header + fragmentBody, name);
    // Both stages are compiled before this check, so one attempt logs the errors of both; the one
    // that succeeded is freed here.
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // GL only marks attached shaders for deletion, so they last until the program itself is
    // deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(static_cast<size_t>(std::max(len, 1)));
        glGetProgramInfoLog(p, len, nullptr, log.data());
        Log::Errorf("Shader '{}' does not link: {}", name, log.data());
        glDeleteProgram(p);
        return false;
    }
    if (id_) glDeleteProgram(id_);
    id_ = p;
    // Cached locations belong to the replaced program and may differ in the new one.
    uniforms_.clear();
    return true;
}

GLint GlProgram::Uniform(const char* name) {
    auto it = uniforms_.find(name);
    if (it != uniforms_.end()) return it->second;
    GLint loc = id_ ? glGetUniformLocation(id_, name) : -1;
    // A result of -1 is cached too, so a missing name is asked for once per build.
    uniforms_.emplace(name, loc);
    return loc;
}

} // namespace Tolvan::Platform
