# find_package(vellox CONFIG): vellox::vellox, the shared library, and
# vellox::vellox_static, the static one.
include(${CMAKE_CURRENT_LIST_DIR}/velloxTargets.cmake)
