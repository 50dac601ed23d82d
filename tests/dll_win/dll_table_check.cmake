# Checks a built nivora.dll from its own tables (objdump -p): the expected
# file format, exactly the 31 exports under their plain names, and imports of
# system DLLs only (the C++ and threading runtimes are linked in). Also checks
# that the test host, built like any host, imports those names from nivora.dll.
# -DOBJDUMP=... -DDLL=... -DHOST=... -DFORMAT=pei-x86-64|pei-i386
cmake_policy(VERSION 3.25)
set(expected
  NV_Init NV_Init_Bth NV_IsLinked NV_Button_False NV_Term NV_GetNumber NV_Test NV_Calibration
  NV_GetMaxvSTD_RCD nv_getmaxv8 NV_Max_Stand_Record NV_Edition NV_Model NV_GetModel NV_NewStand
  NV_ExportData NV_ImportData NV_ImRortData NV_ImportData1 NV_EnderDow NV_EnderDow1 NV_Download
  NV_Download1 NV_GetStandCount NV_GetStand NV_GetRecordCount NV_GetRecord NV_DeleteStd
  NV_DeleteRecord NV_OpenVKG NV_DownFile)
set(system_dlls ADVAPI32.dll KERNEL32.dll msvcrt.dll SETUPAPI.dll USER32.dll)

function(read_table file out)
  execute_process(COMMAND ${OBJDUMP} -p ${file} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump -p ${file} failed: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

read_table(${DLL} table)
if(NOT table MATCHES "file format ${FORMAT}")
  message(FATAL_ERROR "${DLL} is not ${FORMAT}")
endif()

# The export name table: lines "[   n] name" after "[Ordinal/Name Pointer] Table".
string(FIND "${table}" "[Ordinal/Name Pointer] Table" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${DLL} has no export name table")
endif()
string(SUBSTRING "${table}" ${at} -1 names_part)
string(REGEX MATCH "Table\n(\t\\[ *[0-9]+\\] [^\n]*\n)+" names_part "${names_part}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" lines "${names_part}")
set(exports "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${line}")
  list(APPEND exports "${name}")
endforeach()
list(SORT exports)
set(sorted_expected ${expected})
list(SORT sorted_expected)
list(LENGTH expected n)
if(NOT n EQUAL 31 OR NOT exports STREQUAL sorted_expected)
  message(FATAL_ERROR "exports of ${DLL}:\n  ${exports}\nexpected the 31 names:\n  ${sorted_expected}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imported "${table}")
foreach(line IN LISTS imported)
  string(REPLACE "DLL Name: " "" dll "${line}")
  if(NOT dll IN_LIST system_dlls)
    message(FATAL_ERROR "${DLL} imports ${dll}, which is not a system DLL")
  endif()
endforeach()

read_table(${HOST} host_table)
if(NOT host_table MATCHES "DLL Name: nivora.dll")
  message(FATAL_ERROR "${HOST} does not import from nivora.dll")
endif()
foreach(name NV_Init NV_ExportData NV_ImportData1 NV_Term)
  if(NOT host_table MATCHES "\t[0-9a-f]+\t +[0-9]+  ${name}\n")
    message(FATAL_ERROR "${HOST} does not import ${name} by its plain name")
  endif()
endforeach()
message(STATUS "${DLL}: ${FORMAT}, the 31 exports, system imports only")
