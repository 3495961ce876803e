# Holds the #include lines of src/ to the arrows of cmake/folders.cmake: a file in folder F may include
# "<G>/..." only when G is F or F may use G (and, where F has a QV_ONLY_F list, only the headers of other
# folders but core that it names), and only platform includes GTK, WebKit, GLib or libsecret.
# Every folder of src/ must be in the table. Prints each line that breaks the table and fails.
#   cmake -DQV_SOURCE_DIR=<the repository> -P cmake/check_includes.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT QV_SOURCE_DIR)
  message(FATAL_ERROR "QV_SOURCE_DIR is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/folders.cmake)

set(src ${QV_SOURCE_DIR}/src)
set(problems "")

file(GLOB entries LIST_DIRECTORIES true RELATIVE ${src} ${src}/*)
foreach(entry ${entries})
  if(IS_DIRECTORY ${src}/${entry} AND NOT entry IN_LIST QV_FOLDERS)
    string(APPEND problems "src/${entry}: a folder that is not in QV_FOLDERS (cmake/folders.cmake)\n")
  endif()
endforeach()

# Checks one file as a member of `folder`; adds what it finds to `problems`.
function(check_file file folder)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  file(RELATIVE_PATH shown ${QV_SOURCE_DIR} ${file})
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*\"(([a-z_]+)/[^\"]*)\"")
      set(header ${CMAKE_MATCH_1})
      set(target ${CMAKE_MATCH_2})
      if(target IN_LIST QV_FOLDERS AND NOT target STREQUAL folder AND NOT target IN_LIST QV_USES_${folder})
        string(REPLACE ";" ", " allowed "${QV_USES_${folder}}")
        string(APPEND problems "${shown}: ${line} (${folder} may use: ${allowed})\n")
      elseif(DEFINED QV_ONLY_${folder} AND NOT target STREQUAL folder AND NOT target STREQUAL "core"
             AND NOT header IN_LIST QV_ONLY_${folder})
        string(REPLACE ";" ", " allowed "${QV_ONLY_${folder}}")
        string(APPEND problems "${shown}: ${line} (of other folders ${folder} may include only: ${allowed})\n")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<([a-z0-9_]+)[/.>]" AND NOT folder STREQUAL "platform")
      if(CMAKE_MATCH_1 IN_LIST QV_PLATFORM_HEADERS)
        string(APPEND problems "${shown}: ${line} (only platform uses this library)\n")
      endif()
    endif()
  endforeach()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

foreach(folder ${QV_FOLDERS})
  file(GLOB_RECURSE files ${src}/${folder}/*.cpp ${src}/${folder}/*.hpp)
  foreach(file ${files})
    check_file(${file} ${folder})
  endforeach()
endforeach()
check_file(${src}/main.cpp main)

if(problems)
  message(FATAL_ERROR "Includes that cross an arrow ARCHITECTURE §3 does not allow:\n${problems}")
endif()
list(LENGTH QV_FOLDERS count)
message(STATUS "The includes of src/ follow the arrows between its ${count} folders")
