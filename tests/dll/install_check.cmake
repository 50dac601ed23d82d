# Installs Nivora's library and development files into a scratch prefix and
# checks what a host needs is there: the library with its soname link, the
# header and a pkg-config file that names both.
file(REMOVE_RECURSE "${PREFIX}")
foreach(component nivora nivora_dev)
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --component ${component}
                  RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install --component ${component} failed: ${result}")
  endif()
endforeach()
file(GLOB_RECURSE libraries "${PREFIX}/*/libnivora.so.1")
file(GLOB_RECURSE headers "${PREFIX}/include/nivora.h")
# Any depth: a multiarch library folder (lib/x86_64-linux-gnu) puts pkgconfig one level lower.
file(GLOB_RECURSE pcfiles "${PREFIX}/nivora.pc")
list(FILTER pcfiles INCLUDE REGEX "/pkgconfig/nivora\\.pc$")
if(NOT libraries OR NOT headers OR NOT pcfiles)
  message(FATAL_ERROR "missing after install: library '${libraries}' header '${headers}' pkg-config '${pcfiles}'")
endif()
get_filename_component(pcdir "${pcfiles}" DIRECTORY)
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} "${pcdir}")
execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs nivora OUTPUT_VARIABLE flags RESULT_VARIABLE result)
string(REGEX MATCH "-I([^ \n]+)" _ "${flags}")
set(includedir "${CMAKE_MATCH_1}")
string(REGEX MATCH "-L([^ \n]+)" _ "${flags}")
set(libdir "${CMAKE_MATCH_1}")
if(NOT result EQUAL 0 OR NOT flags MATCHES "-lnivora" OR NOT EXISTS "${includedir}/nivora.h"
   OR NOT EXISTS "${libdir}/libnivora.so")
  message(FATAL_ERROR "pkg-config --cflags --libs nivora gave '${flags}'")
endif()
message(STATUS "installed: ${libraries} ${headers} ${pcfiles}")
