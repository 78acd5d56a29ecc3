# libvellox for other programs: the C API of include/vellox/vellox.h as a
# shared library (libvellox.so.1; libvellox.dll with its import library on
# Windows) and, on Unix, a static one (libvellox.a). The shared library
# carries the C++ run time within it and exports the API's functions alone,
# so that it needs nothing beyond the C library.
#   find_package(vellox CONFIG)   vellox::vellox (shared), vellox::vellox_static
#   pkg-config vellox             -lvellox (with --static, what it needs)

add_library(vellox_shared SHARED $<TARGET_OBJECTS:vellox_lib>)
target_link_libraries(vellox_shared PRIVATE vellox_formtext vellox_platform
  vellox_base)
target_include_directories(vellox_shared PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:include>)
set_target_properties(vellox_shared PROPERTIES OUTPUT_NAME vellox
  EXPORT_NAME vellox VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
target_link_options(vellox_shared PRIVATE -static-libstdc++ -static-libgcc
  -Wl,--no-undefined)
if(WIN32)
  # The threads library of the compiler's run time too.
  target_link_options(vellox_shared PRIVATE -static)
else()
  # The objects of the layers keep their C++ names global among themselves;
  # the version script makes every name but the API's local to the library,
  # those of the C++ run time linked into it included.
  set(VELLOX_VERSION_SCRIPT ${PROJECT_SOURCE_DIR}/lib/vellox.map)
  target_link_options(vellox_shared PRIVATE
    -Wl,--version-script=${VELLOX_VERSION_SCRIPT})
  set_target_properties(vellox_shared PROPERTIES
    LINK_DEPENDS ${VELLOX_VERSION_SCRIPT})

  add_library(vellox_static STATIC $<TARGET_OBJECTS:vellox_lib>
    $<TARGET_OBJECTS:vellox_formtext> $<TARGET_OBJECTS:vellox_platform>
    $<TARGET_OBJECTS:vellox_base>)
  target_include_directories(vellox_static PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:include>)
  # A C program that links it needs the C++ run time it was built with.
  target_link_libraries(vellox_static INTERFACE stdc++ m)
  set_target_properties(vellox_static PROPERTIES OUTPUT_NAME vellox
    EXPORT_NAME vellox_static)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/include/vellox/vellox.h
  DESTINATION include/vellox)
if(WIN32)
  # The archive holds the DLL beside the programs, its import library and
  # the header.
  install(TARGETS vellox_shared RUNTIME DESTINATION bin
    ARCHIVE DESTINATION lib)
else()
  install(TARGETS vellox_shared vellox_static EXPORT velloxTargets
    LIBRARY DESTINATION lib ARCHIVE DESTINATION lib
    INCLUDES DESTINATION include)
  install(EXPORT velloxTargets NAMESPACE vellox::
    DESTINATION lib/cmake/vellox)
  include(CMakePackageConfigHelpers)
  write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/velloxConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/velloxConfig.cmake
    ${PROJECT_BINARY_DIR}/velloxConfigVersion.cmake
    DESTINATION lib/cmake/vellox)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/vellox.pc.in
    ${PROJECT_BINARY_DIR}/vellox.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/vellox.pc DESTINATION lib/pkgconfig)
endif()
