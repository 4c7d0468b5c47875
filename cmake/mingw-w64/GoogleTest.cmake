# gtest_discover_tests for the cross build, in place of CMake's own: each
# test program (and each TEST_SUFFIX run of it) is one CTest test with the
# same properties and labels, run whole under wine. Listing every case and
# starting wine once per case would cost more than the cases themselves.
function(gtest_discover_tests target)
  cmake_parse_arguments(ARG "NO_PRETTY_TYPES;NO_PRETTY_VALUES"
                        "TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;DISCOVERY_TIMEOUT;DISCOVERY_MODE;TEST_LIST;XML_OUTPUT_DIR"
                        "EXTRA_ARGS;PROPERTIES;TEST_FILTER" ${ARGN})
  set(name ${ARG_TEST_PREFIX}${target}${ARG_TEST_SUFFIX})
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${target} --gtest_brief=1 ${ARG_EXTRA_ARGS} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  if(ARG_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${ARG_PROPERTIES})
  endif()
  # The properties' TIMEOUT is meant for one case; a whole program gets ten
  # minutes.
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

function(gtest_add_tests)
  message(FATAL_ERROR "gtest_add_tests is not offered by the cross build; use gtest_discover_tests")
endfunction()
