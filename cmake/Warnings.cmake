# Every target of the project links this to get the same warning set.
add_library(quillbox_warnings INTERFACE)
if(MSVC)
  target_compile_options(quillbox_warnings INTERFACE /W4 /permissive-)
else()
  target_compile_options(quillbox_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wimplicit-fallthrough)
endif()
