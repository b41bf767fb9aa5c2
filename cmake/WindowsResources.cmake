# Windows: the resources that Explorer, the installer tools and the loader
# read from the deliverables (a version resource in each, the program's
# manifest). Their version numbers come from project() in CMakeLists.txt,
# the version's one definition; the product name is defined here, once for
# both files.
#
# vxm_windows_resources(<target> <file>...): each <file>.rc.in is configured
# into the build folder and each <file>.rc is taken as it is; the resources
# are compiled into <target>. They go through an object library of their
# own, so that the target's compiler options (warnings, the framework's
# flags) never reach windres.
#
# In a configured template:
#   @VXM_PRODUCT_NAME@         the product name
#   @PROJECT_VERSION@          the version as text, 0.0.0.1
#   @VXM_VERSION_NUMBERS@      the same for FILEVERSION/PRODUCTVERSION, 0,0,0,1
#   @VXM_FILE_NAME@            the target's file name, VXM-Q4Update.exe
#   @VXM_INTERNAL_NAME@        the same without its extension
# and any variable of the caller's, such as VXM_PROGRAM_ICON, the program's
# icon file.

set(VXM_PRODUCT_NAME "VXM-Q4 Update")

function(vxm_windows_resources target)
  # A version without all four parts would leave FILEVERSION short.
  foreach(part MAJOR MINOR PATCH TWEAK)
    if(NOT PROJECT_VERSION_${part} MATCHES "^[0-9]+$")
      message(FATAL_ERROR "vxm_windows_resources: the project's version '${PROJECT_VERSION}' needs four numbers")
    endif()
  endforeach()
  set(VXM_VERSION_NUMBERS
      "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")

  get_target_property(type ${target} TYPE)
  get_target_property(base ${target} OUTPUT_NAME)
  if(NOT base)
    set(base ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
  elseif(type STREQUAL "SHARED_LIBRARY")
    set(suffix ${CMAKE_SHARED_LIBRARY_SUFFIX})
    get_target_property(prefix ${target} PREFIX)
    if(NOT prefix STREQUAL "")
      message(FATAL_ERROR "vxm_windows_resources: ${target} must have an empty PREFIX before its resources are added")
    endif()
  else()
    message(FATAL_ERROR "vxm_windows_resources: ${target} is neither a program nor a DLL")
  endif()
  set(VXM_INTERNAL_NAME ${base})
  set(VXM_FILE_NAME ${base}${suffix})

  set(scripts "")
  foreach(file ${ARGN})
    get_filename_component(file ${file} ABSOLUTE)
    if(file MATCHES "\\.rc\\.in$")
      get_filename_component(name ${file} NAME)
      string(REGEX REPLACE "\\.in$" "" name ${name})
      set(out ${CMAKE_CURRENT_BINARY_DIR}/resources/${target}/${name})
      configure_file(${file} ${out} @ONLY)
      list(APPEND scripts ${out})
    else()
      list(APPEND scripts ${file})
    endif()
  endforeach()
  add_library(${target}_resources OBJECT ${scripts})
  target_link_libraries(${target} PRIVATE ${target}_resources)
endfunction()
