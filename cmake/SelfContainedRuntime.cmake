# The Linux deliverables run on every distribution of the published list
# (packaging/linux/run-time-libraries.txt): the C++ runtime is linked in, not
# taken from the system, whose versions differ. Each shared library keeps its
# copy to itself, so that no program that loads it binds to it. Unused
# sections are dropped: the runtime's archive carries code for a newer C
# library than the oldest of the list (std::random_device asks for
# arc4random) that nothing here calls.
# The compiler's unwinder stays the system's libgcc_s: glibc loads that one
# to end and cancel threads, and a second, linked-in unwinder in the same
# process aborts ExitThread's unwinding.
# Sanitizer builds keep the dynamic runtimes, which their run-time libraries
# expect.
function(vxm_self_contained_runtime)
  foreach(target ${ARGN})
    target_link_options(${target} PRIVATE -static-libstdc++ -Wl,--gc-sections)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
    endif()
  endforeach()
endfunction()
