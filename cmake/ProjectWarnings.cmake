# Our own targets build with warnings as errors; the framework's sources do not.
function(vxm_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
