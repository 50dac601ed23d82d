# The text compiler's names: every table line names its text, and a name stands
# for one number only. Each case is a small table; a bad one must stop the
# build with a message naming the fault, a good one must give the header the
# code compiles against. Run with -DTEXTC=<lumetra_textc> -DWORK=<folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(compile_table name content out_result out_errors)
  file(WRITE ${WORK}/${name}.tsv "${content}")
  execute_process(
    COMMAND ${TEXTC} ${WORK}/${name}.cpp ${WORK}/${name}.h ${WORK}/${name}.en ${WORK}/${name}.tw ${WORK}/${name}.tsv
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_errors} "${errors}" PARENT_SCOPE)
endfunction()

# name | table | what the compiler must say
set(bad_cases
  "no_name|105\t提示\tNotice\t提示\n|needs a name"
  "name_twice|105\tkNotice\t提示\tNotice\t提示\n106\tkNotice\t错误\tError\t錯誤\n|'kNotice' already names 105"
  "dialog_named_twice|153.0\tkUploadDialog\t下载\tDownload\t下載\n153.1099\tkOtherDialog.kOk\t确定\tOK\t確定\n|dialog 153 is named kUploadDialog"
  "dialog_name_is_a_string|105\tkUploadDialog\t提示\tNotice\t提示\n153.1099\tkUploadDialog.kOk\t确定\tOK\t確定\n|'kUploadDialog' already names 105"
  "control_without_dialog|153.1099\tkOk\t确定\tOK\t確定\n|needs a name"
  "string_named_as_control|105\tkDialog.kNotice\t提示\tNotice\t提示\n|needs a name"
  "not_an_identifier|105\tnotice\t提示\tNotice\t提示\n|needs a name"
  "title_is_taken|105\tkTitle\t提示\tNotice\t提示\n|'kTitle' already names control 0"
  "key_renamed_in_a_second_file|105\tkNotice\t提示\tNotice\t提示\n105\tkCaption\t提示\tNotice\t提示\n|'105' is named kNotice")
foreach(case IN LISTS bad_cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 table)
  list(GET parts 2 expected)
  string(REPLACE "\\t" "\t" table "${table}")
  string(REPLACE "\\n" "\n" table "${table}")
  compile_table(${name} "${table}" result errors)
  if(result EQUAL 0)
    message(FATAL_ERROR "${name}: the table was accepted")
  endif()
  string(FIND "${errors}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: expected \"${expected}\", got:\n${errors}")
  endif()
endforeach()

# A good table: strings, a dialog's title and controls, the same dialog from a
# later line; the header holds each name once with its number.
set(good "105\tkNotice\t提示\tNotice\t提示\n153.1098\tkUploadDialog.kUploadWaiting\t下载中\tDownloading\t下載中\n")
string(APPEND good "153.0\tkUploadDialog\t下载\tDownload\t下載\n141\tkSaved\t保存成功\tSaved\t保存成功\n")
compile_table(good "${good}" result errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "good: refused:\n${errors}")
endif()
file(READ ${WORK}/good.h header)
foreach(line "kNotice = 105;" "kSaved = 141;" "kUploadDialog = 153;" "kUploadWaiting = 1098;" "kTitle = 0;")
  string(FIND "${header}" "inline constexpr int ${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "good: the header lacks ${line}:\n${header}")
  endif()
endforeach()
string(REGEX MATCHALL "kUploadDialog =" dialogs "${header}")
list(LENGTH dialogs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "good: kUploadDialog is defined ${count} times:\n${header}")
endif()

# A changed text keeps the header's time (nothing that names texts is built
# again); a changed name rewrites it.
file(TIMESTAMP ${WORK}/good.h before "%s")
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
string(REPLACE "\tSaved\t" "\tSaved successfully\t" retexted "${good}")
compile_table(good "${retexted}" result errors)
file(TIMESTAMP ${WORK}/good.h after "%s")
if(NOT result EQUAL 0 OR NOT before STREQUAL after)
  message(FATAL_ERROR "good: a changed text rewrote the header (${before} -> ${after}) or failed:\n${errors}")
endif()
string(REPLACE "kSaved" "kSavedNow" renamed "${good}")
compile_table(good "${renamed}" result errors)
file(READ ${WORK}/good.h header)
string(FIND "${header}" "kSavedNow = 141;" at)
if(NOT result EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "good: a changed name did not reach the header:\n${header}")
endif()
