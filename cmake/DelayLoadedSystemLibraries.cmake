# Windows (mingw-w64): the system DLLs that are not among Windows' known DLLs
# (tests/windows/known-dlls.txt) are delay-loaded by the deliverables, and
# the delay-load hook of each binary (system_folder_delay_loads) takes them
# from the system folder only. Windows would otherwise resolve their names
# at load time by searching the program's folder first.
#
# vxm_delay_load_system_libraries(<target>): every -l<name> of the list below
# on the target's link line resolves to a delay-import library of the same
# DLL (a folder of them searched ahead of the toolchain's import libraries),
# the target carries the hook, and after the link the PE header's
# delay-import directory is pointed at the target's table of delay-import
# descriptors (cmake/delay-import-directory.py), which the linker leaves
# empty.

# The system libraries of the Windows link that are not known DLLs.
set(VXM_DELAY_LOADED_SYSTEM_LIBRARIES hid setupapi cfgmgr32 version winmm dsound dxgi wininet wsock32 winspool)
set(VXM_DELAY_IMPORT_DIR ${CMAKE_BINARY_DIR}/delay-imports)

function(vxm_make_delay_import_libraries)
  if(TARGET vxm_delay_imports)
    return()
  endif()
  find_program(VXM_DLLTOOL NAMES ${VXM_MINGW_TRIPLE}-dlltool REQUIRED)
  set(outputs "")
  foreach(name ${VXM_DELAY_LOADED_SYSTEM_LIBRARIES})
    find_library(VXM_IMPORT_LIBRARY_${name} NAMES lib${name}.a REQUIRED)
    set(out ${VXM_DELAY_IMPORT_DIR}/lib${name}.a)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${VXM_DLLTOOL}
              -DIMPORT_LIBRARY=${VXM_IMPORT_LIBRARY_${name}} -DOUT=${out}
              -P ${CMAKE_SOURCE_DIR}/cmake/WriteDelayImportLibrary.cmake
      DEPENDS ${VXM_IMPORT_LIBRARY_${name}} ${CMAKE_SOURCE_DIR}/cmake/WriteDelayImportLibrary.cmake
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(vxm_delay_imports DEPENDS ${outputs})
  set_property(GLOBAL PROPERTY VXM_DELAY_IMPORT_LIBRARIES ${outputs})
endfunction()

function(vxm_delay_load_system_libraries target)
  if(NOT TARGET system_folder_delay_loads)
    message(FATAL_ERROR "vxm_delay_load_system_libraries: the hook (system_folder_delay_loads, hidlib) is not defined yet")
  endif()
  vxm_make_delay_import_libraries()
  get_property(libraries GLOBAL PROPERTY VXM_DELAY_IMPORT_LIBRARIES)
  add_dependencies(${target} vxm_delay_imports)
  target_link_directories(${target} BEFORE PRIVATE ${VXM_DELAY_IMPORT_DIR})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${libraries})
  target_link_libraries(${target} PRIVATE system_folder_delay_loads)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/delay-import-directory.py fill $<TARGET_FILE:${target}> ${CMAKE_NM}
    VERBATIM)
endfunction()
