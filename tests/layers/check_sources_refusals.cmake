# SPDX-License-Identifier: Apache-2.0
# check_sources.cmake on a tree of its own: a layer whose include path holds only its
# own headers, and sources that reach past it the ways the compiler allows (a relative
# path, a header beside the source, a staged header's neighbour). Each must be named,
# and the same tree without them must pass.
#   cmake -DWORK=dir -DCHECK=check_sources.cmake -P check_sources_refusals.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
set(_src ${WORK}/src)
set(_build ${_src}/build)
file(WRITE ${_src}/low/secret.h "#pragma once\n")
file(WRITE ${_src}/high/shown.h "#pragma once\n#include \"shown_too.h\"\n")
file(WRITE ${_src}/high/shown_too.h "#pragma once\n")
file(WRITE ${_src}/high/local.h "#pragma once\n")
file(WRITE ${_src}/high/fine.cpp "// a comment first\n#include \"high/shown_too.h\"\n")
file(WRITE ${_src}/high/relative.cpp "#include \"high/shown_too.h\"\n\n#include \"../low/secret.h\"\n")
file(WRITE ${_src}/high/beside.cpp "#include <vector>\n#include \"local.h\"\n")
file(WRITE ${_src}/high/through_header.cpp "#include \"high/shown.h\"\n")
# The layer's include path: its headers staged as links, as the build stages them.
file(MAKE_DIRECTORY ${_build}/include/high)
foreach(_header shown.h shown_too.h)
  file(CREATE_LINK ${_src}/high/${_header} ${_build}/include/high/${_header} SYMBOLIC)
endforeach()

function(run_check sources out_result out_text)
  set(_entries)
  foreach(_source ${sources})
    list(APPEND _entries "{\"directory\": \"${_build}\", \"file\": \"${_src}/${_source}\", \"command\": \"/usr/bin/c++ -I${_build}/include -isystem /usr/include -o x.o -c ${_src}/${_source}\"}")
  endforeach()
  list(JOIN _entries ",\n" _json)
  file(WRITE ${_build}/compile_commands.json "[\n${_json}\n]\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${_build} -DSOURCE_DIR=${_src} -P ${CHECK}
    RESULT_VARIABLE _result OUTPUT_VARIABLE _text ERROR_VARIABLE _text)
  set(${out_result} ${_result} PARENT_SCOPE)
  set(${out_text} "${_text}" PARENT_SCOPE)
endfunction()

set(_failures)
run_check("high/fine.cpp" _result _text)
if(NOT _result EQUAL 0)
  list(APPEND _failures "a tree that names every include from the top was refused:\n${_text}")
endif()

run_check("high/fine.cpp;high/relative.cpp;high/beside.cpp;high/through_header.cpp" _result _text)
if(_result EQUAL 0)
  list(APPEND _failures "includes that bypass the include path passed:\n${_text}")
endif()
foreach(_expected
    "high/relative.cpp:3: #include \"../low/secret.h\" is relative"
    "high/beside.cpp:2: #include \"local.h\" is found only beside the including file"
    "high/shown.h:2: #include \"shown_too.h\" is found only beside the including file (as high/through_header.cpp is compiled)")
  string(FIND "${_text}" "${_expected}" _at)
  if(_at LESS 0)
    list(APPEND _failures "not refused: ${_expected}")
  endif()
endforeach()
if(_text MATCHES "fine\\.cpp")
  list(APPEND _failures "fine.cpp was blamed")
endif()
if(NOT _text MATCHES "3 include\\(s\\)")
  list(APPEND _failures "not three refusals")
endif()

file(REMOVE_RECURSE ${WORK})
if(_failures)
  list(JOIN _failures "\n" _all)
  message(FATAL_ERROR "${_all}\n--- what the check said:\n${_text}")
endif()
message(STATUS "every way past the include path was refused, and only those")
