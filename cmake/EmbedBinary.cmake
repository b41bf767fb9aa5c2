# vxm_embed_binary(<target> <symbol> <file>)
# Compiles <file> into <target> as
#   extern const unsigned char <symbol>[];  extern const std::size_t <symbol>Size;
# in namespace vxm::embedded.
function(vxm_embed_binary target symbol file)
  get_filename_component(abs "${file}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${abs} -DOUT=${out} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/WriteEmbedded.cmake
    DEPENDS "${abs}" ${CMAKE_SOURCE_DIR}/cmake/WriteEmbedded.cmake
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
