# The Debian packages, built by CPack: `cmake --build build --target package`
# or `cpack -G DEB` in the build folder gives, from the two install
# components, vellomar-sum_<version>-1_<arch>.deb (the command line alone: no
# Qt, no fonts, for build machines without a desktop) and
# vellomar_<version>-1_<arch>.deb (the window, which depends on vellomar-sum),
# each with what `cmake --install --component` installs, under /usr. The
# version is the project's. Included from the top-level CMakeLists.txt, where
# CPack must be.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellomar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vellomar developers")
set(CPACK_PACKAGE_CONTACT "The Vellomar developers <maintainers@vellomar.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://vellomar.org)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_VELLOMAR_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripNotes.cmake)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL sum)
if(TARGET vellomar)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Library dependencies come from dpkg-shlibdeps (vellomar-sum, linked
# statically, has none).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(vellomar_about
  "Vellomar adds up a byte range of a file, such as a ROM image, a memory dump
or a device image, and shows the first and last unit read with their
offsets, and the sum; it also computes common CRCs, Fletcher and Adler
checksums, reads Intel HEX and S-record files as the memory they describe,
stores a value into a patched copy and finds which checksum an image holds.
Every number is hexadecimal. It is made for firmware and embedded
engineers who check images against known sums.")

# Each package's description below starts with a synopsis of its own, and
# CPack indents the rest as the control file wants it. CPack
# puts CPACK_PACKAGE_DESCRIPTION_SUMMARY (the project's description, unless
# set) before every package's description unless it is CPack's own
# default, so it is set to that default here.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_SUM_PACKAGE_NAME vellomar-sum)
set(CPACK_DEBIAN_SUM_DESCRIPTION "checksums and CRCs over byte ranges of files and images, command line
${vellomar_about}

This package holds the command-line program vellomar-sum, for build scripts
and batch checks, with its manual page and shell completions. It needs no
desktop.")

# Qt's platform plug-ins are loaded at run time, so shlibdeps cannot see
# them: without them the window cannot open. The SVG plug-in draws the
# window's icon and Wine's Tahoma is the window's font; the window works
# without either. vellomar-sum carries the same calculation on the command
# line, which the window's manual page points to.
# bash completes vellomar-sum's options and names through the
# bash-completion package's loader.
set(CPACK_DEBIAN_SUM_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME vellomar)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "qt6-qpa-plugins, vellomar-sum (= ${PROJECT_VERSION}-1)")
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS "libqt6svg6, fonts-wine")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "checksums and CRCs over byte ranges of files and images, desktop window
${vellomar_about}

This package holds the desktop window, vellomar; the command line comes with
vellomar-sum.")

include(CPack)
