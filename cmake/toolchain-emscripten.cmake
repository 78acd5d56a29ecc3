# The WebAssembly build with Emscripten's own toolchain file, found beside
# the emcc on the PATH (Debian's /usr/bin/emcc links into
# /usr/share/emscripten, an emsdk's lies in its upstream/emscripten).
#   cmake --preset web && cmake --build --preset web

find_program(VELLOX_EMCC emcc REQUIRED)
get_filename_component(vellox_emcc_real ${VELLOX_EMCC} REALPATH)
get_filename_component(vellox_emscripten_root ${vellox_emcc_real} DIRECTORY)
include(${vellox_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
