# Project functions: every folder's CMakeLists states what it builds in a few lines.
include_guard(GLOBAL)
include(GoogleTest)

function(_orvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
endfunction()

# orvane_add_library(name SHARED|STATIC SOURCES ... [PUBLIC_LINKS ...] [PRIVATE_LINKS ...])
# The folder above a library's sources is its include root, so headers are
# included as "com/bstr.h", "rtl/exception.h", "server/app_server.h".
function(orvane_add_library name kind)
  cmake_parse_arguments(ARG "" "INCLUDE_ROOT" "SOURCES;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(${name} ${kind} ${ARG_SOURCES})
  if(NOT ARG_INCLUDE_ROOT)
    get_filename_component(ARG_INCLUDE_ROOT ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  endif()
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  string(MAKE_C_IDENTIFIER ${name} _id)
  string(TOUPPER ${_id} _id)
  target_compile_definitions(${name} PRIVATE ${_id}_BUILDING=1)
  _orvane_warnings(${name})
endfunction()

# orvane_add_executable(name SOURCES ... [LINKS ...])
function(orvane_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  _orvane_warnings(${name})
endfunction()

# orvane_add_test(name [GUI] SOURCES ... [LINKS ...] [ENV ...])
# One GoogleTest binary; each case becomes its own ctest entry. GUI tests get a
# main() that creates the QApplication.
function(orvane_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LINKS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} orvane-guitestmain GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main)
  endif()
  _orvane_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENV}")
endfunction()

# orvane_add_bench(name SOURCES ... [LINKS ...])
# Benchmarks build with everything but never run under ctest.
function(orvane_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark)
  _orvane_warnings(${name})
endfunction()
