# Cross-compiling for Windows x86_64 with mingw-w64 (POSIX thread model, so
# that std::thread and std::mutex are there), against the real Windows
# headers and import libraries of the mingw sysroot.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VXM_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VXM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VXM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VXM_MINGW_TRIPLE}-windres)

# Headers and libraries come from the sysroot; programs (juceaide, code
# generators) run on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VXM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
