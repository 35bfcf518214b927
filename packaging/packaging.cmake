# Installing and packaging, included by the top CMakeLists.txt. cmake --install puts the programs,
# the textures and the documents under the prefix; cpack -G DEB makes the Debian package of the
# build (amd64, or arm64 when cross-built) with what Debian's tools expect beside them: a desktop
# entry, icons, manual pages, the copyright file and the changelog. tools/package.sh makes every
# package into dist/.
include(GNUInstallDirs)
set(ORVANE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(ORVANE_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
# A placeholder in the reserved .invalid domain: whoever publishes the packages sets their own.
set(ORVANE_PACKAGE_MAINTAINER "orvane developers <maintainers@orvane.invalid>" CACHE STRING
  "Maintainer of the Debian package: a name and an e-mail address")

install(TARGETS orvane-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET orvane)  # the window program is left out of headless builds (ORVANE_WINDOW=OFF)
  install(TARGETS orvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The demo reads its textures from the current directory, so they go where a user (and the
# desktop entry) can start it from: cd /usr/share/orvane && orvane.
install(FILES assets/wall.jpg assets/height.jpg DESTINATION ${CMAKE_INSTALL_DATADIR}/orvane)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's links and picture point into docs/: the pages go beside it.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.json")

if(UNIX AND NOT APPLE)
  configure_file(${ORVANE_PACKAGING_DIR}/install-generated.cmake.in
    ${ORVANE_PACKAGING_OUT}/install-generated.cmake @ONLY)
  install(SCRIPT ${ORVANE_PACKAGING_OUT}/install-generated.cmake)
  if(TARGET orvane)
    install(FILES ${ORVANE_PACKAGING_OUT}/orvane.desktop
      DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    foreach(size 48x48 128x128 256x256)
      install(FILES ${ORVANE_PACKAGING_DIR}/icons/${size}/orvane.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
    endforeach()
    install(FILES ${ORVANE_PACKAGING_OUT}/orvane.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  endif()
  install(FILES ${ORVANE_PACKAGING_OUT}/orvane-render.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${ORVANE_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${ORVANE_PACKAGING_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME orvane)  # orvane_0.2.0_amd64.deb
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time 3D demo drawn entirely on the CPU")
# Lines as the control file shows them, each under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "\
orvane opens one fixed 800 x 600 window and draws, as fast as the processor
allows, a row of textured square panels while a camera circles them. No
graphics card is involved: every frame is transformed, scanned and filled
pixel by pixel with perspective-correct texturing and a depth test, on every
core, and is the same to the bit on every platform.
orvane-render renders the same frames without a window, to PNG or raw files,
or as a benchmark.")
set(CPACK_PACKAGE_CONTACT "${ORVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY orvane)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
# Installed with the package's own prefix and DESTDIR, so that the install script above writes
# /usr/share/orvane, not the folder the package is staged in.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The package's architecture is the programs' one: Debian's name for the cross compiler's target.
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()
# The runtime libraries the programs link, as dpkg-shlibdeps finds them (SDL2, libjpeg, libpng
# and the C++ runtime); where it is missing, the three named by hand.
find_program(ORVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ORVANE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libjpeg62-turbo, libpng16-16")
endif()
include(CPack)
