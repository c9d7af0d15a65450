# Helpers that make each folder one target from the sources it holds, so a new
# file needs no edit of the build files.

# Precompiled headers. nlohmann json is parsed by most files of the tree (it is
# part of the component and Lua conversion headers) and costs about two
# seconds of compiler time each; the standard headers around it add more.
# They are compiled once for all libraries and once for all test programs
# (the two differ in -fPIC/-fPIE, which a precompiled header must match), and
# every other target reuses those. asio and cpp-httplib are left out: only a
# handful of .cpp files include them. The binding templates are left out too:
# they are project headers, so precompiling them would rebuild whole targets
# on every edit of the binding and hide a missing include.
# On by default with clang only: GCC 12 drops the system-header marks of what
# a precompiled header holds and then reports -Warray-bounds false positives
# inside std::string, which a -Wall -Wextra clean tree cannot take. The g++
# build, without them, is also the one that catches a missing include. Measured
# on the engine and its tests it saves about 13 % of the compiler's CPU time.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(pch_default ON)
else()
  set(pch_default OFF)
endif()
option(TARNWELL_PCH "Precompile the heaviest common headers (see cmake/Targets.cmake)" ${pch_default})
set(TARNWELL_PCH_HEADERS
  <nlohmann/json.hpp> <algorithm> <functional> <map> <memory> <optional>
  <string> <string_view> <unordered_map> <vector>)

# Every library and test program compiles its files in batches, one compiler
# run per batch, so the headers they share (nlohmann json, GoogleTest, the
# binding templates, CLI11's validators) are parsed and compiled once per
# batch rather than once per file: about a third of a cold build's CPU time.
# Eight files a batch keeps the batches spread over cores. A file whose
# file-local names collide with another file's of its target is marked in the
# CMakeLists.txt that makes the target, to compile on its own; a new file can
# collide once a batch takes it in, and -DTARNWELL_UNITY_BATCH_SIZE=0 (each
# target one batch) shows every collision at once. -DTARNWELL_UNITY=OFF
# compiles file by file: quicker to rebuild one edited file, and the way to
# check that a file includes everything it uses.
option(TARNWELL_UNITY "Compile each target's files in batches" ON)
set(TARNWELL_UNITY_BATCH_SIZE 8 CACHE STRING "Files per batch")
if(TARNWELL_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TARNWELL_UNITY_BATCH_SIZE})
  # GCC takes every file of a batch but the first for a header, and a type in
  # an anonymous namespace used by another type then draws a warning meant
  # for headers.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()

# tw_test_program_options(<target>): how a test program's own files compile.
function(tw_test_program_options target)
  # The code under test keeps its optimisation; the tests' own code, mostly
  # GoogleTest assertions, runs little and compiles about a quarter faster at -O1.
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
  if(TARNWELL_FUZZ)
    # Coverage feedback only steers the fuzzers through the libraries they
    # link; the sanitizers keep checking the tests.
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

if(TARNWELL_PCH)
  # A compiler cache serves files built with a precompiled header only when
  # told that it cannot see the macros inside it.
  if(TARNWELL_CCACHE AND CMAKE_CXX_COMPILER_LAUNCHER STREQUAL TARNWELL_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" ${TARNWELL_CCACHE})
  endif()
  add_library(tw_pch_library STATIC ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(tw_pch_library PRIVATE nlohmann_json::nlohmann_json)
  target_precompile_headers(tw_pch_library PRIVATE ${TARNWELL_PCH_HEADERS})
  # The test programs' header also holds GoogleTest, which each of their
  # files includes, and compiles with their options.
  add_executable(tw_pch_program ${PROJECT_SOURCE_DIR}/cmake/empty_main.cpp)
  target_link_libraries(tw_pch_program PRIVATE nlohmann_json::nlohmann_json GTest::gtest)
  target_precompile_headers(tw_pch_program PRIVATE ${TARNWELL_PCH_HEADERS} <gtest/gtest.h>)
  tw_test_program_options(tw_pch_program)
endif()

# tw_precompiled(<target> library|program): reuse the shared precompiled headers.
function(tw_precompiled target kind)
  if(TARNWELL_PCH)
    target_precompile_headers(${target} REUSE_FROM tw_pch_${kind})
  endif()
endfunction()

# tw_folder_library(<target> <dir> [SHARED] [EXCLUDE regex] [DEPS ...])
function(tw_folder_library target dir)
  cmake_parse_arguments(ARG "SHARED" "EXCLUDE" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT sources)
    set(sources "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  if(ARG_SHARED)
    add_library(${target} SHARED ${sources})
  else()
    add_library(${target} STATIC ${sources})
  endif()
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  # A shared library builds with other visibility flags than the rest.
  if(NOT ARG_SHARED)
    tw_precompiled(${target} library)
  endif()
endfunction()

# tw_test_folder(<dir> <deps...>): one GoogleTest program for the folder.
function(tw_test_folder dir)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" name "test_${dir}")
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} tw_test_support GTest::gtest GTest::gtest_main)
  tw_precompiled(${name} program)
  tw_test_program_options(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "TARNWELL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
