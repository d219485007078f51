# Shared helpers for the layer libraries.

# Collects the C++ sources below a folder; new files are picked up on the next build.
function(kovane_sources out_var)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND files ${found})
  endforeach()
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()

function(kovane_target_defaults target)
  target_compile_options(${target} PRIVATE ${KOVANE_WARNINGS})
  # Asio picks its handler allocator from what the standard library has declared when Asio's own
  # configuration is read: a file that includes Asio first (the host's precompiled header) chose
  # new/delete, the rest aligned_alloc/free, and one thread's recycled blocks crossed between them.
  # One choice for every file.
  target_compile_definitions(${target} PUBLIC ASIO_NO_DEPRECATED ASIO_HAS_STD_ALIGNED_ALLOC=1)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/web_assets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/unity_build.cmake)
