# Runs the README's line for the Python host exactly as written, from a folder
# laid out like the source tree after a build (examples/ and build/), with no
# library named: the host must find the build's own libnivora.
file(STRINGS ${README} lines REGEX "^python3 examples/python/nivora_host.py")
list(LENGTH lines n)
if(n EQUAL 0)
  message(FATAL_ERROR "the README shows no line starting \"python3 examples/python/nivora_host.py\"")
endif()
list(GET lines 0 line)
string(REGEX REPLACE "[ ]+#.*$" "" line "${line}")

set(tree ${WORK}/readme_python_tree)
file(REMOVE_RECURSE ${tree})
file(MAKE_DIRECTORY ${tree})
file(CREATE_LINK ${SOURCE_DIR}/examples ${tree}/examples SYMBOLIC)
file(CREATE_LINK ${BINARY_DIR} ${tree}/build SYMBOLIC)

execute_process(
  COMMAND env -u NIVORA_LIBRARY -u LD_LIBRARY_PATH sh -c "${line}"
  WORKING_DIRECTORY ${tree}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
file(REMOVE_RECURSE ${tree})
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "`${line}` ended with ${status}\n${out}\n${err}")
endif()
foreach(expected "library: ${tree}/build/dll/libnivora.so.1" "measurement: 20°" " standards")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "`${line}`: missing \"${expected}\" in:\n${out}\n${err}")
  endif()
endforeach()
message(STATUS "${line}\n${out}")
