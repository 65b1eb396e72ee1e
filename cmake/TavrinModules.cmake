# tavrin_module(<name> [DIR <dir>] [DEPS <targets>...])
# A static library made of every .cpp under <dir> (default: the current source dir).
# Include paths are rooted at src/ ("base/json/json.hpp") and at the repository root
# for the pairing core ("kavel-core/src/pairing/message.hpp").
function(tavrin_module name)
  cmake_parse_arguments(M "" "DIR" "DEPS" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# tavrin_test(<name> [DIR <dir>] [DEPS <targets>...] [LABELS <labels>...])
# One GoogleTest executable made of every .cpp under <dir>; its tests are registered with ctest.
function(tavrin_test name)
  cmake_parse_arguments(T "" "DIR" "DEPS;LABELS" ${ARGN})
  if(NOT T_DIR)
    set(T_DIR ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${T_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    TAVRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TAVRIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  tavrin_test_precompiled_headers(test_${name})
  # A list given as LABELS reaches the discovery script split apart (only its first element
  # sticks, so `ctest -L <name>` found nothing): each test gets the one label <name>, and "unit"
  # comes from the labels of this directory.
  if(T_LABELS)
    message(FATAL_ERROR "tavrin_test(${name}): extra LABELS are not supported")
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
  set_property(DIRECTORY APPEND PROPERTY LABELS unit)
endfunction()

# The headers nearly every test file includes (GoogleTest and gMock, the standard library, Asio's
# core, JSON) are parsed once for all test executables: about a fifth of their compile time. The
# header is made by one holder target with the test executables' own definitions, and all of them
# compile with -pthread, which some libraries' interfaces add. A file compiled with other options
# than the header's just parses the headers itself, which -Winvalid-pch names in the build log.
function(tavrin_test_precompiled_headers target)
  if(NOT TARGET tavrin_test_pch)
    add_library(tavrin_test_pch STATIC ${PROJECT_SOURCE_DIR}/test/support/precompiled.cpp)
    target_link_libraries(tavrin_test_pch PRIVATE GTest::gtest GTest::gmock nlohmann_json::nlohmann_json Boost::headers)
    target_compile_definitions(tavrin_test_pch PRIVATE
      TAVRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TAVRIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
    target_compile_options(tavrin_test_pch PRIVATE -pthread ${TAVRIN_TEST_OPTIMIZATION})
    target_precompile_headers(tavrin_test_pch PRIVATE
      <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <deque>
      <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span>
      <sstream> <string> <string_view> <thread> <tuple> <utility> <variant> <vector>
      <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp>
      <boost/asio/any_io_executor.hpp> <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp>
      <boost/asio/deferred.hpp> <boost/asio/executor_work_guard.hpp>
      <boost/asio/experimental/parallel_group.hpp> <boost/asio/io_context.hpp>
      <boost/asio/post.hpp> <boost/asio/steady_timer.hpp> <boost/asio/strand.hpp>
      <boost/asio/this_coro.hpp> <boost/asio/use_awaitable.hpp> <boost/system/system_error.hpp>)
  endif()
  target_precompile_headers(${target} REUSE_FROM tavrin_test_pch)
  target_compile_options(${target} PRIVATE -pthread -Winvalid-pch ${TAVRIN_TEST_OPTIMIZATION})
endfunction()

# The test executables' own files are optimised less than the code they test (which keeps the
# build's level): -O1 compiles them about a quarter faster, and they do little work of their own.
set(TAVRIN_TEST_OPTIMIZATION $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
