# The Debian package, built by CPack: `cmake --build build --target package`
# or `cpack -G DEB` in the build folder gives vellomar_<version>-1_<arch>.deb
# with everything `cmake --install` installs, under /usr. The version is the
# project's. Included from the top-level CMakeLists.txt, where CPack must be.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellomar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vellomar developers")
set(CPACK_PACKAGE_CONTACT "The Vellomar developers <maintainers@vellomar.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://vellomar.org)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "additive checksums over byte ranges of files")
set(CPACK_PACKAGE_DESCRIPTION
  "Vellomar adds up a byte range of a file, such as a ROM image, a memory dump
or a device image, and shows the first and last unit read with their
offsets, and the sum. Every number is hexadecimal. It is made for firmware
and embedded engineers who check images against known sums.

This package holds the desktop window (vellomar) and its command-line
companion for build scripts and batch checks (vellomar-sum).")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_VELLOMAR_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripNotes.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from dpkg-shlibdeps. Qt's platform plug-ins are
# loaded at run time, so shlibdeps cannot see them: without them the window
# cannot open. The SVG plug-in draws the window's icon and Wine's Tahoma is
# the window's font; the window works without either.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6, fonts-wine")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
