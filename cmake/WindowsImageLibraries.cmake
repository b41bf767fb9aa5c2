# The image libraries of the Windows build: libpng and libjpeg as built for
# mingw by scripts/windows-image-libs.sh, and zlib from libz-mingw-w64-dev.
# Defines the interface target vxm_windows_image_libs (static archives only,
# so that the program imports no DLL for them).
set(VXM_WINDOWS_DEPS_PREFIX "${CMAKE_SOURCE_DIR}/build/windows-deps/prefix"
    CACHE PATH "Install prefix of the mingw builds of libpng and libjpeg")
set(VXM_MINGW_SYSROOT "/usr/x86_64-w64-mingw32"
    CACHE PATH "The mingw-w64 sysroot that holds zlib")

set(_vxm_image_archives
  "${VXM_WINDOWS_DEPS_PREFIX}/lib/libpng.a"
  "${VXM_WINDOWS_DEPS_PREFIX}/lib/libjpeg.a"
  "${VXM_MINGW_SYSROOT}/lib/libz.a")
set(_vxm_image_headers
  "${VXM_WINDOWS_DEPS_PREFIX}/include/png.h"
  "${VXM_WINDOWS_DEPS_PREFIX}/include/jpeglib.h"
  "${VXM_WINDOWS_DEPS_PREFIX}/include/jpegint.h"
  "${VXM_MINGW_SYSROOT}/include/zlib.h")
foreach(_vxm_file IN LISTS _vxm_image_archives _vxm_image_headers)
  if(NOT EXISTS "${_vxm_file}")
    message(FATAL_ERROR "${_vxm_file} is missing: build the image libraries first "
                        "(scripts/windows-image-libs.sh; zlib comes from libz-mingw-w64-dev)")
  endif()
endforeach()

add_library(vxm_windows_image_libs INTERFACE)
target_include_directories(vxm_windows_image_libs SYSTEM INTERFACE "${VXM_WINDOWS_DEPS_PREFIX}/include")
# libpng needs zlib after it.
target_link_libraries(vxm_windows_image_libs INTERFACE ${_vxm_image_archives})
unset(_vxm_file)
unset(_vxm_image_archives)
unset(_vxm_image_headers)
