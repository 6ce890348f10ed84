# The browser build (Emscripten): the libraries the desktop finds on the system come from here
# under the same target names, so the rest of the build is the same for both.
#   SDL2, Bullet and zlib: built for the browser by scripts/build-web-deps into TOLVAN_WEB_DEPS.
#   GLM, nlohmann::json, spdlog, fmt, stb and CLI11: the system's headers, header-only.
#   OpenAL: Emscripten's own, over Web Audio. GL: WebGL 2 through the GLES 3 headers.
set(TOLVAN_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH "SDL2 and Bullet built for the browser")
if(NOT EXISTS "${TOLVAN_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "No SDL2 for the browser in ${TOLVAN_WEB_DEPS}: run scripts/build-web-deps first (make web does)")
endif()

# Only the header-only libraries of /usr/include are seen, never the host's C library.
set(TOLVAN_HOST_HEADERS "${CMAKE_BINARY_DIR}/host-include")
file(MAKE_DIRECTORY "${TOLVAN_HOST_HEADERS}")
foreach(dir glm nlohmann spdlog fmt stb CLI)
  if(NOT EXISTS "${TOLVAN_HOST_HEADERS}/${dir}")
    file(CREATE_LINK "/usr/include/${dir}" "${TOLVAN_HOST_HEADERS}/${dir}" SYMBOLIC)
  endif()
endforeach()

add_library(tolvan_web_headers INTERFACE)
target_include_directories(tolvan_web_headers SYSTEM INTERFACE "${TOLVAN_HOST_HEADERS}")
target_compile_definitions(tolvan_web_headers INTERFACE FMT_HEADER_ONLY)

add_library(SDL2::SDL2 INTERFACE IMPORTED)
target_include_directories(SDL2::SDL2 SYSTEM INTERFACE "${TOLVAN_WEB_DEPS}/include" "${TOLVAN_WEB_DEPS}/include/SDL2")
target_link_libraries(SDL2::SDL2 INTERFACE "${TOLVAN_WEB_DEPS}/lib/libSDL2.a")

add_library(ZLIB::ZLIB INTERFACE IMPORTED)
target_include_directories(ZLIB::ZLIB SYSTEM INTERFACE "${TOLVAN_WEB_DEPS}/include")
target_link_libraries(ZLIB::ZLIB INTERFACE "${TOLVAN_WEB_DEPS}/lib/libz.a")

add_library(PkgConfig::BULLET INTERFACE IMPORTED)
target_include_directories(PkgConfig::BULLET SYSTEM INTERFACE "${TOLVAN_WEB_DEPS}/include/bullet")
target_link_libraries(PkgConfig::BULLET INTERFACE
  "${TOLVAN_WEB_DEPS}/lib/libBulletDynamics.a" "${TOLVAN_WEB_DEPS}/lib/libBulletCollision.a"
  "${TOLVAN_WEB_DEPS}/lib/libLinearMath.a")

foreach(t glm::glm nlohmann_json::nlohmann_json spdlog::spdlog fmt::fmt PkgConfig::STB CLI11::CLI11)
  add_library(${t} INTERFACE IMPORTED)
  target_link_libraries(${t} INTERFACE tolvan_web_headers)
endforeach()
target_include_directories(PkgConfig::STB SYSTEM INTERFACE "${TOLVAN_HOST_HEADERS}/stb")

# No epoxy and no socket HTTP client in the browser: the GL header and the HTTP client differ there.
add_library(PkgConfig::EPOXY INTERFACE IMPORTED)
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
add_library(Threads::Threads INTERFACE IMPORTED)
add_library(OpenAL::OpenAL INTERFACE IMPORTED)
target_link_options(OpenAL::OpenAL INTERFACE -lopenal)

# C++ exceptions are caught (JSON parsing and the file layer use them).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

set(TOLVAN_WEB_LINK_OPTIONS
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728
  -sFORCE_FILESYSTEM=1 -lidbfs.js -sFETCH=1
  -sEXPORTED_RUNTIME_METHODS=FS,IDBFS,ccall,UTF8ToString
  -sEXIT_RUNTIME=0 -sENVIRONMENT=web
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
  "SHELL:--preload-file /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
