# Shared build settings: warnings, sanitizers, ccache, precompiled headers.

find_program(QUIRAMOR_CCACHE ccache)
if(QUIRAMOR_CCACHE)
  # Without this sloppiness ccache refuses every compile that uses the
  # precompiled headers, which is all of ours.
  set(launcher ${CMAKE_COMMAND} -E env
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
    ${QUIRAMOR_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

add_compile_options(-Wall -Wextra)
if(QUIRAMOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz targets need clang (CC=clang CXX=clang++)")
  endif()
  # Every library carries the fuzzer's coverage hooks; only the targets
  # link its main (fuzz/CMakeLists.txt).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(QUIRAMOR_SANITIZE)
  # -fno-sanitize-recover makes any UB report abort the test that hit it.
  # GCC leaves float-to-integer overflow out of "undefined"; the fuzz build
  # (clang) checks it, so the tests do too.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

set(QUIRAMOR_PCH_HEADERS <QString> <QByteArray> <QStringList> <QList> <vector> <memory> <string> <functional>)

# quiramor_library(<name> <dir>...): one static library from every .cpp under the dirs.
function(quiramor_library name)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_precompile_headers(${name} PRIVATE ${QUIRAMOR_PCH_HEADERS})
endfunction()

# quiramor_test(<name> <dir> [SERIAL] <libs>...): one GoogleTest program from
# tests/<dir>. SERIAL tests run alone (they share files beside the program).
function(quiramor_test name dir)
  set(serial FALSE)
  if(ARGV2 STREQUAL "SERIAL")
    set(serial TRUE)
    list(REMOVE_AT ARGN 0)
  endif()
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
  add_executable(${name} ${found} ${PROJECT_SOURCE_DIR}/tests/common/TestMain.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} Qt6::Test GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_precompile_headers(${name} PRIVATE ${QUIRAMOR_PCH_HEADERS} <gtest/gtest.h>)
  target_compile_definitions(${name} PRIVATE QUIRAMOR_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  # One CTest entry per program: its tests share one process (and the files
  # beside the program, such as config.ini), which also saves a process
  # start per test. A program whose cases passed but some skipped passes and
  # lists its skipped cases (tests/common/TestMain.cpp); any failing case
  # fails the program.
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT 1800 RUN_SERIAL ${serial}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
