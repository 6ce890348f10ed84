// The sanitized test build: memory that the system's graphics stack (Mesa's software rasteriser
// and its LLVM compiler) and SDL's X11 video driver (D-Bus) keep until the process ends is not ours
// to free; the leak checker leaves those libraries out.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n"
           "leak:libLLVM\n"
           "leak:libGLX_mesa.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libgallium\n"
           "leak:libdbus-1.so\n";
}
