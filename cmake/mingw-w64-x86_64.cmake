# Cross-building for 64-bit Windows with Debian's mingw-w64 compiler (the
# posix threading flavour, whose std::thread and std::mutex the engine uses):
#   cmake -S . -B build-win64 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# scripts/test-windows does this, builds and runs the suites under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELLOMAR_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELLOMAR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELLOMAR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VELLOMAR_MINGW_PREFIX}-windres)

# Libraries and headers come from the cross root only; programs (python3 for
# the layer check, the host's cmake) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VELLOMAR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CLI11 and nlohmann-json are header-only: the host's copies serve, found by
# the modules beside this file, which also build GoogleTest from Debian's
# sources with this compiler.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/mingw-w64)

# Every program links statically: one .exe with no DLLs beside it (no
# libstdc++, libgcc or winpthread to ship), and tests that run under wine
# without a search path for them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The Windows package is one folder: the .exe beside its licence and notes.
set(CMAKE_INSTALL_BINDIR . CACHE PATH "Programs' folder in the package")

# Programs built here run through wine (CTest, test programs), in a prefix of
# the build tree's own, with no display and no debugging chatter.
# scripts/test-windows makes the prefix before the build.
find_program(VELLOMAR_WINE NAMES wine64 wine)
if(VELLOMAR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all
      DISPLAY= WAYLAND_DISPLAY= ${VELLOMAR_WINE})
endif()
