# What every layer takes when Emscripten builds them for web/; included
# before the layers are made.

# The core throws its errors and the C API catches them: without
# exceptions Emscripten builds code whose catch never runs. WebAssembly's
# own exceptions (-fwasm-exceptions, in every browser since 2022 and in
# Node 17 on) cost nothing until a throw; -fexceptions would route every
# call that may throw through JavaScript, which costs small forms a tenth
# of their time.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
# WebAssembly's 128-bit vectors, which every browser of the last years
# runs; the compiler uses them where it vectorizes loops.
add_compile_options(-msimd128)
add_link_options(-msimd128)
# An error records the code address of its raise
# (__builtin_return_address), which Emscripten finds from the stack trace
# and the offsets of the functions in the binary: without the map of
# those offsets the first throw aborts.
add_link_options(-sUSE_OFFSET_CONVERTER)
# Emscripten 3.1.6 runs its JavaScript optimizer with the system's Node,
# which finds the Debian package of acorn only under /usr/share/nodejs.
if(EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env
    NODE_PATH=/usr/share/nodejs)
endif()
