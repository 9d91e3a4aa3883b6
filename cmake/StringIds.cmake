# Script mode: writes OUTPUT, a C++ header with one constant in namespace strings for each id
# that the string table TABLE names with a line "#= kName" directly above the id's line. The
# build stops when a name line stands above no string, when a name or an id is named twice, or
# when the other language's table OTHER lacks a named id.
cmake_minimum_required(VERSION 3.25)

# The ids of a table's lines (one element a line): an entry becomes its id, a name line stays as
# it is, every other comment becomes "#". Only letters, digits, "_", "#", "=" and blanks are
# left, so no text of the table can upset the list.
function(vidprobe_table_lines file out)
  file(READ ${file} text)
  string(REPLACE "\r" "" text "${text}")
  string(REGEX REPLACE "\t[^\n]*" "" text "${text}")
  string(REGEX REPLACE "(^|\n)#[^=\n][^\n]*" "\\1#" text "${text}")
  string(REGEX REPLACE "[^A-Za-z0-9_#= \n]" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(vidprobe_table_fail file number message)
  message(FATAL_ERROR "${file}:${number}: ${message}")
endfunction()

vidprobe_table_lines(${TABLE} lines)
vidprobe_table_lines(${OTHER} other_lines)

set(pending "")
set(names "")
set(ids "")
set(constants "")
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(line MATCHES "^#=")
    if(NOT line MATCHES "^#= *(k[A-Z][A-Za-z0-9]*) *$")
      vidprobe_table_fail(${TABLE} ${number} "a name line is \"#= kName\" (kName a C++ name)")
    endif()
    if(pending)
      vidprobe_table_fail(${TABLE} ${pending_number} "${pending} names no string")
    endif()
    set(pending ${CMAKE_MATCH_1})
    set(pending_number ${number})
  elseif(pending)
    if(NOT line MATCHES "^[0-9]+$")
      vidprobe_table_fail(${TABLE} ${pending_number} "${pending} does not stand above a string")
    endif()
    if(pending IN_LIST names)
      vidprobe_table_fail(${TABLE} ${pending_number} "${pending} names two strings")
    endif()
    if(line IN_LIST ids)
      vidprobe_table_fail(${TABLE} ${pending_number} "string ${line} has two names")
    endif()
    if(NOT line IN_LIST other_lines)
      vidprobe_table_fail(${TABLE} ${pending_number} "string ${line} is missing from ${OTHER}")
    endif()
    list(APPEND names ${pending})
    list(APPEND ids ${line})
    string(APPEND constants "inline constexpr uint16_t ${pending} = ${line};\n")
    set(pending "")
  endif()
endforeach()
if(pending)
  vidprobe_table_fail(${TABLE} ${pending_number} "${pending} names no string")
endif()

get_filename_component(table_name ${TABLE} NAME)
file(WRITE ${OUTPUT}.tmp
"// Generated from the string table ${table_name} by cmake/StringIds.cmake; do not edit.
// The string ids that the program's code uses, by the names the table gives them.
#pragma once

#include <cstdint>

namespace strings {

${constants}
}  // namespace strings
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
