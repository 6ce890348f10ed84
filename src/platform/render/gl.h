#pragma once
// The GL entry points: OpenGL 3.3 through epoxy on the desktop, WebGL 2 (GLES 3) in the browser.
// Include it before any other GL or SDL video header.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
