# One sanitizer setting for the whole tree, so the program, the libraries and
# the tests are instrumented alike.
if(VXM_SANITIZE)
  add_compile_options(-fsanitize=${VXM_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${VXM_SANITIZE})
  if(VXM_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
