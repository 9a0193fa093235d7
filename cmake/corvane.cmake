# Helpers shared by every module of the tree.

# Warnings as errors on our own code only.
set(CORVANE_WARNINGS -Wall -Wextra -Werror)

# corvane_module(<name> [DEPS <targets...>])
# One static library per source folder: every .cpp of the folder, headers reached
# as "<folder>/<file>.h" from corvane/src.
function(corvane_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    # Headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CORVANE_SRC_ROOT})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CORVANE_SRC_ROOT})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
endfunction()

# corvane_tests(<name> [LIBS <targets...>])
# One test program per test folder: every .cpp of the folder, discovered by CTest.
function(corvane_tests name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  if(NOT CORVANE_BUILD_TESTS)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CORVANE_SRC_ROOT} ${CORVANE_TESTS_ROOT})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# corvane_bench(<name> [LIBS <targets...>])
function(corvane_bench name)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  if(NOT CORVANE_BUILD_BENCH)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CORVANE_SRC_ROOT} ${CORVANE_TESTS_ROOT})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_property(GLOBAL APPEND PROPERTY CORVANE_BENCHES ${name})
endfunction()

# Adds every sub-folder of <dir> that has a CMakeLists.txt, in name order.
function(corvane_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
