# SPDX-License-Identifier: Apache-2.0
# Project functions: every folder's CMakeLists states what it builds in a few lines.
#
# Headers are staged, as symbolic links under their path in the repository, into a
# folder of each target's own in the build tree (what Bazel calls virtual includes):
# a target's public headers into one that every target linking it sees, its private
# headers into one only it sees. No target has the source tree on its include path,
# so an include reads "server/data_packet.h", names the file it finds, and a header
# that the including target's layer may not see is simply not there.
include_guard(GLOBAL)
include(GNUInstallDirs)
include(GoogleTest)

# Off for whoever builds the package with another compiler; the project's own presets
# (and so CI) turn it on.
option(ORVANE_WERROR "Treat compiler warnings as errors" OFF)

# The installed tree: GNU layout, the module in a folder of its own beside the shared
# libraries. Every path a binary follows to its siblings is relative to where it lies
# ($ORIGIN, applicationDirPath), so the tree still works once moved.
set(ORVANE_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/orvane)
set(ORVANE_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/orvane)
foreach(_dir CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_DATADIR CMAKE_INSTALL_INCLUDEDIR)
  if(IS_ABSOLUTE "${${_dir}}")
    message(FATAL_ERROR "${_dir} must be relative to the prefix, or the installed tree cannot be moved")
  endif()
endforeach()
# _orvane_relative(var from to): the path from one install folder to another.
function(_orvane_relative var from to)
  file(RELATIVE_PATH _rel /prefix/${from} /prefix/${to})
  string(REGEX REPLACE "/+$" "" _rel "${_rel}")
  set(${var} ${_rel} PARENT_SCOPE)
endfunction()
_orvane_relative(ORVANE_LIBDIR_FROM_BIN ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR})
_orvane_relative(ORVANE_LIBDIR_FROM_MODULEDIR ${ORVANE_INSTALL_MODULEDIR} ${CMAKE_INSTALL_LIBDIR})
_orvane_relative(ORVANE_MODULEDIR_FROM_BIN ${CMAKE_INSTALL_BINDIR} ${ORVANE_INSTALL_MODULEDIR})
_orvane_relative(ORVANE_DATADIR_FROM_BIN ${CMAKE_INSTALL_BINDIR} ${ORVANE_INSTALL_DATADIR})

# Shared libraries carry the release in their soname; before 1.0 every minor release
# may break the interface, so the minor belongs to it.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(ORVANE_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
else()
  set(ORVANE_SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

function(_orvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(ORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# _orvane_stage(target PUBLIC|PRIVATE|INTERFACE headers...)
function(_orvane_stage target scope)
  string(TOLOWER ${scope} _kind)
  set(_dir ${CMAKE_BINARY_DIR}/include/${target}/${_kind})
  file(REMOVE_RECURSE ${_dir})
  foreach(_header ${ARGN})
    get_filename_component(_abs ${_header} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${_abs})
      message(FATAL_ERROR "${target}: no header ${_abs}")
    endif()
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_abs})
    get_filename_component(_sub ${_rel} DIRECTORY)
    file(MAKE_DIRECTORY ${_dir}/${_sub})
    file(CREATE_LINK ${_abs} ${_dir}/${_rel} SYMBOLIC)
    if(NOT scope STREQUAL PRIVATE)
      # What cmake/orvane_install.cmake installs, under the same path, for a kit target.
      set_property(TARGET ${target} APPEND PROPERTY ORVANE_HEADERS ${_rel})
    endif()
  endforeach()
  if(ARGN)
    target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${_dir}>)
  endif()
endfunction()

function(_orvane_hidden target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
endfunction()

# orvane_add_library(name SHARED|STATIC|OBJECT SOURCES ... [HEADERS ...] [PRIVATE_HEADERS ...]
#                    [PUBLIC_LINKS ...] [PRIVATE_LINKS ...])
# HEADERS are what targets linking this one may include; PRIVATE_HEADERS only its own
# sources. Symbols are hidden unless exported (the library's export.h).
# An OBJECT library's objects go into each target that links it, compiled once.
function(orvane_add_library name kind)
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;PRIVATE_HEADERS;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(${name} ${kind} ${ARG_SOURCES} ${ARG_HEADERS} ${ARG_PRIVATE_HEADERS})
  _orvane_stage(${name} PUBLIC ${ARG_HEADERS})
  _orvane_stage(${name} PRIVATE ${ARG_PRIVATE_HEADERS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  _orvane_hidden(${name})
  if(kind STREQUAL SHARED)
    set_target_properties(${name} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${ORVANE_SOVERSION}
      INSTALL_RPATH "$ORIGIN")
  endif()
  _orvane_warnings(${name})
endfunction()

# orvane_add_headers(name HEADERS ... [LINKS ...])
# Headers alone: a view of a library that shows part of its public headers (LINKS
# are passed on as they are; wrap a library in $<LINK_ONLY:...> to link it without
# showing its headers).
function(orvane_add_headers name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LINKS" ${ARGN})
  add_library(${name} INTERFACE)
  _orvane_stage(${name} INTERFACE ${ARG_HEADERS})
  target_link_libraries(${name} INTERFACE ${ARG_LINKS})
endfunction()

# orvane_add_plugin(name SOURCES ... [LINKS ...] [WHOLE ...])
# A shared library loaded with dlopen, named without the "lib" prefix; the static
# libraries in WHOLE are linked in whole, so their exported entries stay. It lies in
# the module folder in the build tree as it will once installed, so the host finds
# it by the same relative path in both.
function(orvane_add_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;WHOLE" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${ORVANE_INSTALL_MODULEDIR}
    INSTALL_RPATH "$ORIGIN/${ORVANE_LIBDIR_FROM_MODULEDIR}")
  _orvane_hidden(${name})
  foreach(_lib ${ARG_WHOLE})
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${_lib}>")
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  _orvane_warnings(${name})
endfunction()

# orvane_add_executable(name SOURCES ... [PRIVATE_HEADERS ...] [LINKS ...])
function(orvane_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PRIVATE_HEADERS;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_PRIVATE_HEADERS})
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN/${ORVANE_LIBDIR_FROM_BIN}")
  _orvane_stage(${name} PRIVATE ${ARG_PRIVATE_HEADERS})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  _orvane_warnings(${name})
endfunction()

# orvane_add_translations(target CATALOG name [SOURCES ...])
# One catalog per layer, named after the layer's library: its Spanish texts in
# translations/CATALOG_es.ts beside the layer's CMakeLists, drawn from the target's
# sources and the layer's other SOURCES (an executable's main.cpp, say). The build
# compiles the catalog into the target as the resource ":/i18n/CATALOG_es.qm", which
# orvane::Translations loads by CATALOG. After changing marked texts, run
#   cmake --build build --target update_translations
# and translate what it added; the Translations tests fail until every text is.
function(orvane_add_translations target)
  cmake_parse_arguments(ARG "" "CATALOG" "SOURCES" ${ARGN})
  set(_ts ${CMAKE_CURRENT_SOURCE_DIR}/translations/${ARG_CATALOG}_es.ts)
  get_target_property(_own ${target} SOURCES)
  set(_sources)
  foreach(_source IN LISTS _own ARG_SOURCES)
    if(_source MATCHES "\\.(cpp|h)$")
      get_filename_component(_source ${_source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND _sources ${_source})
    endif()
  endforeach()
  qt_add_translations(${target} TS_FILES ${_ts} SOURCES ${_sources} LUPDATE_OPTIONS -locations none -no-obsolete)
  # For the tests under tests/translations: every catalog, and what it is drawn from.
  set_property(GLOBAL APPEND PROPERTY ORVANE_CATALOGS ${ARG_CATALOG})
  set_property(GLOBAL PROPERTY ORVANE_CATALOG_${ARG_CATALOG} ${_ts} ${_sources})
endfunction()

# orvane_add_test(name [GUI] SOURCES ... [PRIVATE_HEADERS ...] [LINKS ...] [ENV ...])
# One GoogleTest binary; each case becomes its own ctest entry. GUI tests get a
# main() that creates the QApplication.
function(orvane_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;PRIVATE_HEADERS;LINKS;ENV" ${ARGN})
  if(ARG_GUI)
    set(_main orvane-guitestmain GTest::gtest)
  else()
    set(_main GTest::gtest GTest::gtest_main)
  endif()
  orvane_add_executable(${name} SOURCES ${ARG_SOURCES} PRIVATE_HEADERS ${ARG_PRIVATE_HEADERS}
    LINKS ${ARG_LINKS} ${_main})
  # The clerk's language whatever the machine's (LANGUAGE names only the messages'
  # language, never the number and date formats).
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANGUAGE=es;${ARG_ENV}")
endfunction()

# orvane_add_bench(name SOURCES ... [LINKS ...])
# Benchmarks build with everything but never run under ctest.
function(orvane_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  orvane_add_executable(${name} SOURCES ${ARG_SOURCES} LINKS ${ARG_LINKS} benchmark::benchmark)
endfunction()

# orvane_add_fuzzer(name SOURCES ... [LINKS ...])
# A libFuzzer binary; only in a build configured with ORVANE_FUZZ (the fuzz preset,
# clang, every library compiled for coverage and the sanitizers).
function(orvane_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  orvane_add_executable(${name} SOURCES ${ARG_SOURCES} LINKS ${ARG_LINKS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
