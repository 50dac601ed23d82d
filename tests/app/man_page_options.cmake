# The manual page and `lumetra --help` name the same options: every option
# the program's usage lists is described in the manual page's synopsis and
# OPTIONS, and the manual page describes no option the program does not take.
execute_process(COMMAND ${PROGRAM} --help RESULT_VARIABLE status OUTPUT_VARIABLE usage ERROR_VARIABLE err)
if(NOT status STREQUAL "0" OR NOT err STREQUAL "")
  message(FATAL_ERROR "lumetra --help ended with ${status}, standard error:\n${err}")
endif()
file(READ ${MAN} page)
string(REPLACE "\\-" "-" page "${page}")

function(options_of text out)
  # Brackets would keep CMake from splitting the list of matches.
  string(REGEX REPLACE "[][;]" " " text "${text}")
  string(REGEX MATCHALL "(^|[^a-zA-Z0-9-])--?[a-z][a-z-]*" found "${text}")
  set(names "")
  foreach(f IN LISTS found)
    string(REGEX MATCH "--?[a-z][a-z-]*" f "${f}")
    list(APPEND names "${f}")
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The manual page's own options: its SYNOPSIS and OPTIONS sections (its
# examples also show glosssim's).
string(REGEX MATCH "\\.SH SYNOPSIS.*\\.SH DESCRIPTION" synopsis "${page}")
string(REGEX MATCH "\\.SH OPTIONS.*\\.SH EXIT STATUS" options "${page}")
if(synopsis STREQUAL "" OR options STREQUAL "")
  message(FATAL_ERROR "${MAN} has no SYNOPSIS or no OPTIONS section")
endif()
options_of("${usage}" in_usage)
options_of("${synopsis}" in_synopsis)
options_of("${options}" in_options)
# -h is the short form the program also takes; its usage names --help.
list(REMOVE_ITEM in_options "-h")
foreach(part synopsis options)
  if(NOT in_${part} STREQUAL in_usage)
    message(FATAL_ERROR "lumetra --help names [${in_usage}]; the manual page's ${part} names [${in_${part}}]")
  endif()
endforeach()
if(in_usage STREQUAL "")
  message(FATAL_ERROR "no option found in lumetra --help:\n${usage}")
endif()
message(STATUS "options: ${in_usage}")
