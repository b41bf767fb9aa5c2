# How much debug information the compilers write. "full" is the build type's
# own (-g where it has one); "lines" keeps only line tables (-g1), which is
# enough for file and line in backtraces and sanitizer reports at a fraction
# of the disk: an object built with full information is mostly debug data.
# The first configure of a build folder takes VXM_DEBUG_INFO from the
# environment, as scripts/test.sh sets it.
if(DEFINED ENV{VXM_DEBUG_INFO} AND NOT "$ENV{VXM_DEBUG_INFO}" STREQUAL "")
  set(vxm_debug_info_default "$ENV{VXM_DEBUG_INFO}")
else()
  set(vxm_debug_info_default full)
endif()
set(VXM_DEBUG_INFO "${vxm_debug_info_default}" CACHE STRING "Debug information: full or lines")
set_property(CACHE VXM_DEBUG_INFO PROPERTY STRINGS full lines)

# "lines" lowers the level of a build that has debug information and adds none
# to one without (the Windows release builds stay as they ship).
if(VXM_DEBUG_INFO STREQUAL "lines")
  if(CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$" OR VXM_SANITIZE)
    # Comes after the build type's and the sanitizers' -g, and the last level given wins.
    add_compile_options(-g1)
  endif()
elseif(NOT VXM_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "VXM_DEBUG_INFO is \"${VXM_DEBUG_INFO}\": full or lines")
endif()
