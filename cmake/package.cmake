# Installation and release packages.
#   cmake --install build/release --prefix /usr/local   programs in bin/,
#                                                       manual pages in
#                                                       share/man/man1/,
#                                                       README and docs/ in
#                                                       share/doc/vellox/
#   cpack --config build/release/CPackConfig.cmake      vellox_VERSION_ARCH.deb
#   cpack --config build/mingw/CPackConfig.cmake        vellox-VERSION-win32.zip
# The packages are made from the static builds (the release and mingw
# presets), whose programs need nothing but the system's own libraries.

install(TARGETS vellox vellox-convert RUNTIME DESTINATION bin)
# The pages keep their place beside the README, so that its links to
# docs/NAME.md lead to them where they are installed too.
file(GLOB VELLOX_DOC_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
if(WIN32)
  # An unpacked archive shows the README beside the bin folder.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  install(FILES ${VELLOX_DOC_PAGES} DESTINATION docs)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/vellox)
  install(FILES ${VELLOX_DOC_PAGES} DESTINATION share/doc/vellox/docs)
  install(FILES ${PROJECT_SOURCE_DIR}/man/vellox.1
    ${PROJECT_SOURCE_DIR}/man/vellox-convert.1 DESTINATION share/man/man1)
endif()

set(CPACK_PACKAGE_NAME vellox)
set(CPACK_PACKAGE_VENDOR "The vellox developers")
set(CPACK_PACKAGE_CONTACT "The vellox developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "converts binary form files (.dfm) into their readable text form")
set(CPACK_PACKAGE_DESCRIPTION
  "vellox writes the text of each binary form beside it as NAME.dfm.txt, only when the text changed. vellox-convert writes the text to standard output (a diff driver for git diff), converts forms or a whole tree in place, checks a tree for binary forms left (for CI or a commit hook), and with -b compiles text forms back into binary forms. Manual pages vellox(1) and vellox-convert(1).")
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # A static program depends on no package; a dynamic one on the libraries
  # it links, which dpkg-shlibdeps (dpkg-dev) finds.
  if(NOT VELLOX_STATIC_EXE)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()
include(CPack)
