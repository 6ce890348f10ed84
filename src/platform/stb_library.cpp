// The stb libraries' code for the browser build. The desktop links Debian's compiled libstb instead,
// which holds the same code.
#ifdef __EMSCRIPTEN__
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#define STB_PERLIN_IMPLEMENTATION
#include <stb_perlin.h>
#include <stb_vorbis.h>
#endif
