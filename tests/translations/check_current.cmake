# SPDX-License-Identifier: Apache-2.0
# cmake -DTS=catalog.ts -DSOURCES=a.cpp|b.h -DLUPDATE=lupdate -DWORK=dir -P check_current.cmake
# Runs lupdate over the sources into a copy of the catalog: a marked text that the
# catalog lacks comes back unfinished, and fails the test with its name.
string(REPLACE "|" ";" _sources "${SOURCES}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(_name ${TS} NAME)
file(COPY_FILE ${TS} ${WORK}/${_name})
execute_process(COMMAND ${LUPDATE} -silent -locations none -no-obsolete ${_sources} -ts ${WORK}/${_name}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${_rc}): ${_out}")
endif()
file(STRINGS ${TS} _before REGEX "<message")
file(STRINGS ${WORK}/${_name} _lines)
set(_source "")
set(_missing "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "<source>(.*)</source>")
    set(_source "${CMAKE_MATCH_1}")
  elseif(_line MATCHES "type=\"unfinished\"")
    string(APPEND _missing "\n  ${_source}")
  endif()
endforeach()
if(_missing)
  message(FATAL_ERROR "${_name} lacks marked texts of its sources "
          "(cmake --build build --target update_translations, then translate them):${_missing}")
endif()
list(FILTER _lines INCLUDE REGEX "<message")
list(LENGTH _before _had)
list(LENGTH _lines _has)
if(NOT _had EQUAL _has)
  message(FATAL_ERROR "${_name} holds texts its sources no longer mark (${_had} entries, ${_has} marked): "
          "cmake --build build --target update_translations")
endif()
