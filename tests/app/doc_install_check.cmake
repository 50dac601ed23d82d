# Installs Lumetra's component into a scratch prefix: the README and the three
# user guides with their pictures are readable under share/doc/lumetra, and the
# guides are still in the program folder, where Help -> Help Topics opens them.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --component lumetra
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install --component lumetra failed: ${result}")
endif()
set(doc "${PREFIX}/share/doc/lumetra")
set(missing "")
foreach(file README.md English.html Chinese.html ChineseTW.html guide/en-library.png guide/zh-library.png
        guide/tw-library.png)
  # EXISTS follows links: the doc folder's links must reach the program folder's files.
  if(NOT EXISTS "${doc}/${file}" OR IS_DIRECTORY "${doc}/${file}")
    list(APPEND missing "${doc}/${file}")
  endif()
endforeach()
foreach(file English.html Chinese.html ChineseTW.html guide/en-library.png)
  if(NOT EXISTS "${PREFIX}/lib/lumetra/${file}" OR IS_SYMLINK "${PREFIX}/lib/lumetra/${file}")
    list(APPEND missing "${PREFIX}/lib/lumetra/${file} (Help -> Help Topics)")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
if(missing)
  message(FATAL_ERROR "not readable after install: ${missing}")
endif()
