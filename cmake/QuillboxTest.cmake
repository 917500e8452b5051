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
    QUILLBOX_CORPUS_LATER_DIR="${QUILLBOX_CORPUS_LATER_DIR}" QUILLBOX_CORPUS_TEXT_DIR="${QUILLBOX_CORPUS_TEXT_DIR}")
  if(QUILLBOX_SANITIZE)
    target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/SanitizerDefaults.cpp")
  endif()
  if(CMAKE_CROSSCOMPILING)
    # The toolchain's emulator (Wine for Windows), which drops root itself.
  elseif(NOT ARG_PRIVILEGED)
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/cmake/run-unprivileged.sh")
  endif()
  set(env "")
  if(ARG_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${env}")
endfunction()

# quillbox_tests_not_on_windows(SOURCES-VARIABLE NAME REASON [NAME REASON]...)
#
# Takes the test files NAME.cpp out of the list and registers one test per file that reports itself skipped
# with its reason, so that the run of the Windows build says what it left out and why.
# Besides the files named, every file that includes ChildProcess.h or RunProgram.h (fork, exec, signals) is
# taken out with that reason.
function(quillbox_tests_not_on_windows sources_var)
  set(sources ${${sources_var}})
  set(pairs ${ARGN})
  foreach(source ${sources})
    file(STRINGS "${source}" posix_only REGEX "#include \"(ChildProcess|RunProgram)\\.h\"")
    get_filename_component(file "${source}" NAME_WE)
    if(posix_only AND NOT "${file}" IN_LIST pairs)
      list(APPEND pairs ${file} "runs the program or a child process through fork, exec and signals")
    endif()
  endforeach()
  list(LENGTH pairs count)
  math(EXPR last "${count} - 1")
  foreach(k RANGE 0 ${last} 2)
    math(EXPR r "${k} + 1")
    list(GET pairs ${k} file)
    list(GET pairs ${r} reason)
    list(FILTER sources EXCLUDE REGEX "/${file}\\.cpp$")
    add_test(NAME "${file}.NotOnWindows" COMMAND sh -c "echo 'skipped on Windows: ${reason}'; exit 77")
    set_tests_properties("${file}.NotOnWindows" PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
  set(${sources_var} ${sources} PARENT_SCOPE)
endfunction()
