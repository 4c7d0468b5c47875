# A header-only library of the host (/usr/include) offered to the cross
# build: its one folder linked into a folder of its own in the build tree,
# so the cross compiler sees that library and none of the host's C headers.
function(vellomar_host_headers target folder)
  find_path(_vellomar_host_${folder} ${folder} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT _vellomar_host_${folder})
    return()
  endif()
  set(staged ${CMAKE_BINARY_DIR}/host-headers/${folder})
  file(MAKE_DIRECTORY ${staged})
  file(CREATE_LINK ${_vellomar_host_${folder}}/${folder} ${staged}/${folder} SYMBOLIC)
  if(NOT TARGET ${target})
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged})
  endif()
  set(${folder}_STAGED TRUE PARENT_SCOPE)
endfunction()
