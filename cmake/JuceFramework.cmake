# JUCE 7.0.5 from Debian, compiled once into a static library that the program,
# the tools and the tests share. Debian's JUCE has its bundled image and zlib
# code removed; the system's libpng, libjpeg and zlib take their place.
if(WIN32 AND NOT JUCE_DIR)
  set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5)
endif()
find_package(JUCE 7.0.5 CONFIG REQUIRED)

add_library(juce_framework STATIC)
target_link_libraries(juce_framework
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_graphics juce::juce_gui_basics
  PUBLIC
    juce::juce_recommended_config_flags)
target_include_directories(juce_framework SYSTEM PUBLIC ${JUCE_MODULES_DIR})
target_compile_definitions(juce_framework PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_STANDALONE_APPLICATION=1
  JUCE_MODAL_LOOPS_PERMITTED=1 # tests run the dispatch loop until a condition holds
  JUCE_MODULE_AVAILABLE_juce_core=1
  JUCE_MODULE_AVAILABLE_juce_events=1
  JUCE_MODULE_AVAILABLE_juce_data_structures=1
  JUCE_MODULE_AVAILABLE_juce_graphics=1
  JUCE_MODULE_AVAILABLE_juce_gui_basics=1
  $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
  $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
find_package(PkgConfig)
if(NOT WIN32)
  pkg_check_modules(VXM_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng zlib)
  target_link_libraries(juce_framework PUBLIC PkgConfig::VXM_IMAGE_LIBS)
  # The framework's image code always carries a JPEG decoder, though the
  # program reads no JPEG. Linked in from the archive, it needs no JPEG
  # library at run time: the distributions do not agree on one.
  pkg_check_modules(VXM_JPEG REQUIRED libjpeg)
  find_library(VXM_JPEG_ARCHIVE NAMES libjpeg.a HINTS ${VXM_JPEG_LIBRARY_DIRS} REQUIRED)
  target_include_directories(juce_framework SYSTEM PRIVATE ${VXM_JPEG_INCLUDE_DIRS})
  target_link_libraries(juce_framework PUBLIC ${VXM_JPEG_ARCHIVE})
endif()
if(WIN32 AND NOT VXM_WINDOWS_LIBRARY_ONLY)
  # No mingw packages of the image libraries exist; ours come from a script.
  include(WindowsImageLibraries)
  target_link_libraries(juce_framework PUBLIC vxm_windows_image_libs)
endif()
