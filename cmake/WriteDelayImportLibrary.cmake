# Writes OUT, a delay-import library for the DLL of the import library
# IMPORT_LIBRARY: the same DLL name and the same functions, each bound at its
# first call instead of at load time. Run with cmake -P; NM and DLLTOOL are
# the toolchain's.
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${DLLTOOL} --identify ${IMPORT_LIBRARY}
                OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR dll STREQUAL "")
  message(FATAL_ERROR "${IMPORT_LIBRARY}: no DLL name")
endif()
execute_process(COMMAND ${NM} -g --defined-only ${IMPORT_LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${IMPORT_LIBRARY}: cannot list its symbols")
endif()

# "I __imp_NAME" is an import; a function also has its thunk "T NAME". Data
# cannot be delay-loaded.
string(REGEX MATCHALL " I __imp_[^\r\n]+" imports "${symbols}")
string(REGEX MATCHALL " T [^\r\n]+" thunks "${symbols}")
list(TRANSFORM imports REPLACE "^ I __imp_" "")
list(TRANSFORM thunks REPLACE "^ T " "")
list(REMOVE_DUPLICATES imports)
list(SORT imports)
set(definition "LIBRARY \"${dll}\"\nEXPORTS\n")
foreach(name ${imports})
  if(NOT name IN_LIST thunks)
    message(FATAL_ERROR "${IMPORT_LIBRARY}: ${name} is data, which cannot be delay-loaded")
  endif()
  string(APPEND definition "  ${name}\n")
endforeach()

get_filename_component(folder ${OUT} DIRECTORY)
get_filename_component(stem ${OUT} NAME_WE)
file(MAKE_DIRECTORY ${folder})
set(def ${folder}/${stem}.def)
file(WRITE ${def} "${definition}")
execute_process(COMMAND ${DLLTOOL} --input-def ${def} --dllname ${dll} --output-delaylib ${OUT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${IMPORT_LIBRARY}: dlltool could not write ${OUT}")
endif()
