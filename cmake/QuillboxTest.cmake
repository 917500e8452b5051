# quillbox_add_test(NAME SOURCES file... LIBS lib... [GUI] [PRIVILEGED])
#
# Builds one GoogleTest executable and registers its tests with CTest. When the tests are started by root
# they run as an unprivileged user instead, so that tests of read-only files and directories mean the same
# for root (CI) as for a developer; PRIVILEGED tests keep the user that started them (they are the cases that
# need root, and skip without it). GUI tests run on Qt's offscreen platform.
function(quillbox_add_test name)
  cmake_parse_arguments(ARG "GUI;PRIVILEGED" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main quillbox_warnings)
  target_compile_definitions(${name} PRIVATE QUILLBOX_CORPUS_DIR="${QUILLBOX_CORPUS_DIR}"
    QUILLBOX_CORPUS_LATER_DIR="${QUILLBOX_CORPUS_LATER_DIR}" QUILLBOX_CORPUS_TEXT_DIR="${QUILLBOX_CORPUS_TEXT_DIR}"
    QUILLBOX_CORPUS_CPP_DIR="${QUILLBOX_CORPUS_CPP_DIR}" QUILLBOX_CORPUS_LFM_DIR="${QUILLBOX_CORPUS_LFM_DIR}")
  if(QUILLBOX_SANITIZE)
    target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/SanitizerDefaults.cpp")
  endif()
  if(NOT ARG_PRIVILEGED)
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/cmake/run-unprivileged.sh")
  endif()
  set(env "")
  if(ARG_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${env}")
endfunction()
