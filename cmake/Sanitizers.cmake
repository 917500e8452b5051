# QUILLBOX_SANITIZE builds every target, tests included, with AddressSanitizer and UndefinedBehaviorSanitizer
# (gcc or clang). Any finding ends the process with a non-zero status, so a sanitized test run fails on it.
# The test programs carry their sanitizer settings and leak suppressions built in (cmake/SanitizerDefaults.cpp,
# added by quillbox_add_test).
if(QUILLBOX_SANITIZE)
  if(MSVC)
    add_compile_options(/fsanitize=address)
  else()
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()
