# Runs the Python host of examples/python against glosssim and checks its exit
# status and the values it prints, not only one line of its output.
execute_process(
  COMMAND ${PYTHON} ${SCRIPT} --library ${LIBRARY} --glosssim ${GLOSSSIM}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "the Python host ended with ${status}\n${out}\n${err}")
endif()
# The simulator's reading 12.38, 45.67, 88.91 cut to one decimal; its generated
# memory of 3 standards with 2 records each.
foreach(expected
    "measurement: 20° 12.3  60° 45.6  85° 88.9 GU"
    "instrument V7.10: 3 standards")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing \"${expected}\" in:\n${out}\n${err}")
  endif()
endforeach()
string(REGEX MATCHALL "±[0-9.]+  2 records" standards "${out}")
list(LENGTH standards n)
if(NOT n EQUAL 3)
  message(FATAL_ERROR "expected 3 standards with 2 records each, found ${n}:\n${out}")
endif()
message(STATUS "${out}")
