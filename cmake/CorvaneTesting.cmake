# Each GoogleTest test is a CTest test of its own by default, so that ctest -R picks single
# tests. Starting a test program costs a fifth of a CPU second (the shared libraries it loads), and
# under a sanitizer close to a second, once for each of well over a thousand tests: the test script
# registers each program as one CTest test instead.
option(CORVANE_TEST_PROGRAMS_WHOLE "Register each test program as one CTest test (far fewer processes)" OFF)

# Every test has a time-out, so that a test that hangs costs minutes and not a whole CI run. A test
# program's bound is a few times what the whole program takes in the normal build on a busy 8-core
# machine (60 seconds unless its folder gives more), and at most 15 minutes; in a sanitizer build,
# whose programs run from as fast (fewer random cases) to 15 times slower (the engine's operators
# under AddressSanitizer), it is ten times that within the same cap. Tests labelled
# "long", which run their full counts on demand and are left out of CI, may take longer.
set(CORVANE_TEST_TIMEOUT_CAP 900)
set(CORVANE_LONG_TEST_TIMEOUT_CAP 14400)

# corvane_test_timeout(<variable> <seconds> [LONG])
# Sets <variable> to the time-out of a test whose bound in the normal build is <seconds>.
function(corvane_test_timeout variable seconds)
  set(timeout ${seconds})
  if(CORVANE_ASAN OR CORVANE_UBSAN OR CORVANE_TSAN)
    math(EXPR timeout "${timeout} * 10")
  endif()
  set(cap ${CORVANE_TEST_TIMEOUT_CAP})
  if("LONG" IN_LIST ARGN)
    set(cap ${CORVANE_LONG_TEST_TIMEOUT_CAP})
  endif()
  if(timeout GREATER cap)
    set(timeout ${cap})
  endif()
  set(${variable} ${timeout} PARENT_SCOPE)
endfunction()

# corvane_set_test_timeout(<test> <seconds>)
# The time-out of a test added with add_test, as corvane_test_timeout gives it.
function(corvane_set_test_timeout test seconds)
  corvane_test_timeout(timeout ${seconds})
  set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout})
endfunction()

# corvane_add_test(NAME <target> SOURCES <files...> LIBS <libs...> [LABELS <labels...>] [TIMEOUT <seconds>]
#                  [SHARDS <count>] [MAIN <library>] [ENVIRONMENT <VAR=value...>])
# Builds one GoogleTest executable and registers each of its tests with CTest (or the whole
# program as one test, see CORVANE_TEST_PROGRAMS_WHOLE). TIMEOUT bounds the whole program in the
# normal build (default 60; see corvane_test_timeout); in per-test mode each of its tests gets that
# bound.
# Each test is labelled with the part of the tree it tests (see corvane_part_label). Tests
# labelled "concurrency" are also run under ThreadSanitizer by the test script, and those of
# the engine, the front end and the public interface under AddressSanitizer as well (except
# those labelled "long").
# SHARDS splits a long program, when it runs whole, into <count> CTest tests <target>/1 .. <target>/<count>,
# each running every <count>-th of its tests (GoogleTest's sharding), so that its run is spread over
# the cores rather than holding one of them to the end of a stage; TIMEOUT still bounds each shard.
# MAIN names a library that holds main() in place of GoogleTest's (the GUI tests' main makes the
# application object); ENVIRONMENT is the CTest environment of each test.
function(corvane_add_test)
  cmake_parse_arguments(T "" "NAME;MAIN;TIMEOUT;SHARDS" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT CORVANE_BUILD_TESTS)
    return()
  endif()
  corvane_part_label(part)
  if(part)
    list(APPEND T_LABELS ${part})
  endif()
  if(NOT T_MAIN)
    set(T_MAIN GTest::gtest_main)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  set(long "")
  if("long" IN_LIST T_LABELS)
    set(long LONG)
  endif()
  corvane_test_timeout(timeout ${T_TIMEOUT} ${long})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock ${T_MAIN} Threads::Threads)
  # In a sanitizer build the faults are searched for in the libraries, which stay optimised as the
  # build type says. A test program's own code is instrumented just as fully unoptimised, and then
  # compiles in little more than half the time (its run takes a few per cent longer): on a two-core
  # machine that is a quarter of an hour of each sanitizer stage.
  if(CORVANE_ASAN OR CORVANE_UBSAN OR CORVANE_TSAN)
    target_compile_options(${T_NAME} PRIVATE -O0)
  endif()
  if(CORVANE_TEST_PROGRAMS_WHOLE)
    # One CTest test runs the whole program; the output names only the tests that fail.
    if(T_SHARDS AND T_SHARDS GREATER 1)
      set(tests "")
      foreach(index RANGE 1 ${T_SHARDS})
        math(EXPR shard "${index} - 1")
        add_test(NAME ${T_NAME}/${index} COMMAND ${T_NAME} --gtest_brief=1)
        set_tests_properties(${T_NAME}/${index} PROPERTIES
          ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${shard};${T_ENVIRONMENT}")
        list(APPEND tests ${T_NAME}/${index})
      endforeach()
    else()
      add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
      set(tests ${T_NAME})
      if(T_ENVIRONMENT)
        set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
      endif()
    endif()
    # A clean build has no record of the tests' run times: their bounds, a few times those, stand for
    # them, so that CTest starts the longest first rather than leaving one to run alone at the end.
    set_tests_properties(${tests} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${timeout} COST ${T_TIMEOUT})
  else()
    include(GoogleTest)
    # A long program may build the same tests as a short one with larger counts: CTest keys
    # test properties by name, so its tests get a prefix of their own.
    set(prefix "")
    if("long" IN_LIST T_LABELS)
      set(prefix "long/")
    endif()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${prefix}" TEST_LIST ${T_NAME}_TESTS)
    # gtest_discover_tests hands a list of labels on as separate words, so that only the first would
    # stick: the labels, the time-out and the environment are set by a script CTest reads after the
    # one that adds the discovered tests.
    set(label_script "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake")
    set(extra " TIMEOUT ${timeout}")
    if(T_ENVIRONMENT)
      string(APPEND extra " ENVIRONMENT \"${T_ENVIRONMENT}\"")
    endif()
    file(WRITE "${label_script}"
         "if(${T_NAME}_TESTS)\n  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${T_LABELS}\"${extra})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_script}")
  endif()
  # The sanitizer stages build these targets and leave "long" out: they do not build its programs.
  if("concurrency" IN_LIST T_LABELS AND NOT long)
    add_dependencies(concurrency_tests ${T_NAME})
  endif()
  if(part AND NOT long)
    add_dependencies(${part}_tests ${T_NAME})
  endif()
endfunction()

# corvane_part_label(<variable>)
# Sets <variable> to the label of the part of the tree the current folder belongs to:
# "engine" (libcorvane), "frontend" (the CSPM front end and the CSPM side of the compiler,
# which drives it), "compiler" (the process compiler's core and operators), "api" (liborvel,
# the public interface), or empty.
# Each part has a target <label>_tests that builds all of its test programs.
function(corvane_part_label variable)
  set(part "")
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/libcorvane/")
    set(part engine)
  elseif(CMAKE_CURRENT_SOURCE_DIR MATCHES "/(libscriptfront|libcompiler_cspm)/")
    set(part frontend)
  elseif(CMAKE_CURRENT_SOURCE_DIR MATCHES "/(libcompiler_core|libcompiler_ops)/")
    set(part compiler)
  elseif(CMAKE_CURRENT_SOURCE_DIR MATCHES "/liborvel/")
    set(part api)
  endif()
  set(${variable} "${part}" PARENT_SCOPE)
endfunction()

# corvane_test_paths(<target> <NAME>=<path>...)
# Defines each macro NAME of <target> as a path of the source or the build tree (a folder or file
# under either, or a $<TARGET_FILE:...> expression), which the test program finds when it runs
# (cmake/testing/corvane_test_paths.h). The macro is a char const* expression, not a string literal.
# No absolute path of the tree enters the compile command, so a clone of the tree at another path
# shares the compiler cache.
function(corvane_test_paths target)
  foreach(definition IN LISTS ARGN)
    if(NOT definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(.+)$")
      message(FATAL_ERROR "corvane_test_paths: ${definition} is not NAME=path")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(path ${CMAKE_MATCH_2})
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE in_build_tree)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE in_source_tree)
    if(path MATCHES "^\\$<")
      set(value "corvane_build_path(\"$<PATH:RELATIVE_PATH,${path},${CMAKE_BINARY_DIR}>\")")
    elseif(in_build_tree)
      file(RELATIVE_PATH relative "${CMAKE_BINARY_DIR}" "${path}")
      set(value "corvane_build_path(\"${relative}\")")
    elseif(in_source_tree)
      file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
      set(value "corvane_source_path(\"${relative}\")")
    else()
      message(FATAL_ERROR "corvane_test_paths: ${path} is in neither the source nor the build tree")
    endif()
    target_compile_definitions(${target} PRIVATE "${name}=${value}")
  endforeach()
  target_link_libraries(${target} PRIVATE corvane_test_path_support)
endfunction()

# corvane_add_benchmark(NAME <target> SOURCES <files...> LIBS <libs...>)
# Benchmarks are built with everything else but never run by CTest.
function(corvane_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT CORVANE_BUILD_BENCHMARKS)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# Adds every subdirectory of the current folder that has a CMakeLists.txt.
function(corvane_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# The header of corvane_test_paths, included first in every unit of a target that uses it.
if(NOT TARGET corvane_test_path_support)
  add_library(corvane_test_path_support INTERFACE)
  target_include_directories(corvane_test_path_support INTERFACE ${CMAKE_CURRENT_LIST_DIR}/testing)
  target_compile_options(corvane_test_path_support INTERFACE "SHELL:-include corvane_test_paths.h")
endif()

# All test programs with the "concurrency" label and not "long", for the ThreadSanitizer build.
if(NOT TARGET concurrency_tests)
  add_custom_target(concurrency_tests)
endif()
# All test programs of each part of the tree except those labelled "long", for the AddressSanitizer build.
foreach(part engine frontend compiler api)
  if(NOT TARGET ${part}_tests)
    add_custom_target(${part}_tests)
  endif()
endforeach()
