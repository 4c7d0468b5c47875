# GoogleTest for the cross build: compiled from Debian's sources
# (/usr/src/googletest, package googletest) by the cross compiler, under the
# names the host's package gives (GTest::gtest, GTest::gtest_main,
# GTest::gmock).
if(TARGET GTest::gtest_main)
  set(GTest_FOUND TRUE)
  return()
endif()
find_path(VELLOMAR_GTEST_SOURCES googletest/CMakeLists.txt PATHS /usr/src/googletest NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(VELLOMAR_GTEST_SOURCES)
  # GoogleTest is built with its own warnings, not this project's (nor with
  # them as errors); the caller's options come back afterwards.
  get_directory_property(_vellomar_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VELLOMAR_GTEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_vellomar_options}")
  foreach(library gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${library})
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(GTest REQUIRED_VARS VELLOMAR_GTEST_SOURCES)
