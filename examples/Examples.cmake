# The example forms beside the built program, for a first swap: each Name.dfm.txt here becomes the binary form
# Name.dfm through quillbox-cli, and its unit Name.pas is copied beside it. A file is made again only when its
# source here changes, so what a swap did to the copies stays until then.
set(quillbox_examples_dir "${CMAKE_CURRENT_BINARY_DIR}/examples")
file(GLOB quillbox_example_forms CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/examples/*.dfm.txt")
set(quillbox_example_outputs "")
foreach(text_form ${quillbox_example_forms})
  get_filename_component(name "${text_form}" NAME)
  string(REGEX REPLACE "\\.dfm\\.txt$" "" name "${name}")
  set(form "${quillbox_examples_dir}/${name}.dfm")
  set(unit "${quillbox_examples_dir}/${name}.pas")
  add_custom_command(OUTPUT "${form}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${quillbox_examples_dir}"
    COMMAND quillbox-cli to-form "${text_form}" "${form}"
    DEPENDS "${text_form}"
    COMMENT "Example form ${name}.dfm"
    VERBATIM)
  add_custom_command(OUTPUT "${unit}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${quillbox_examples_dir}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/examples/${name}.pas" "${unit}"
    DEPENDS "${PROJECT_SOURCE_DIR}/examples/${name}.pas"
    VERBATIM)
  list(APPEND quillbox_example_outputs "${form}" "${unit}")
endforeach()
add_custom_target(quillbox_examples DEPENDS ${quillbox_example_outputs})
