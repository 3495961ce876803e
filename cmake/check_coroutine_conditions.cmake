# Finds a co_await inside the condition of an if, while, for or switch in the C++ sources, which g++ 12 can
# miscompile (see the rule in src/core/async/runtime.hpp). Comments and string literals are left out; a
# condition is followed through two levels of nested parentheses. Prints each one found and fails.
#   cmake -DQV_SOURCE_DIR=<the repository> [-DQV_FILES=<files>] -P cmake/check_coroutine_conditions.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT QV_SOURCE_DIR)
  message(FATAL_ERROR "QV_SOURCE_DIR is not set")
endif()

if(NOT QV_FILES)
  file(GLOB_RECURSE QV_FILES ${QV_SOURCE_DIR}/src/*.cpp ${QV_SOURCE_DIR}/src/*.hpp ${QV_SOURCE_DIR}/tests/*.cpp
       ${QV_SOURCE_DIR}/tests/*.hpp ${QV_SOURCE_DIR}/bench/*.cpp ${QV_SOURCE_DIR}/bench/*.hpp)
endif()

# The text is searched with ";" (a list separator to CMake) turned into "`", which C++ code outside strings
# never holds. A condition is what its parentheses hold: characters that end no statement and open no
# block, and bracketed groups of them nested up to three deep; a for statement's is the part between its
# first two ";".
set(plain "[^`{}()]")
set(group1 "\\(${plain}*\\)")
set(group2 "\\((${plain}|${group1})*\\)")
set(group3 "\\((${plain}|${group2})*\\)")
set(part "(${plain}|${group3})*")
set(if_form "[^A-Za-z0-9_](if|while|switch) *\\(${part}\\)")
set(for_form "[^A-Za-z0-9_]for *\\(${part}`${part}`")

set(found "")
set(count 0)
foreach(file ${QV_FILES})
  file(READ ${file} text)
  string(REPLACE ";" "`" text "${text}")
  string(REGEX REPLACE "\\\\." "" text "${text}")  # escapes, so a \" ends no string
  string(REGEX REPLACE "R\"\\([^)]*\\)\"" "\"\"" text "${text}")
  string(REGEX REPLACE "\"[^\"\n]*\"" "\"\"" text "${text}")
  string(REGEX REPLACE "'[^'\n]*'" "''" text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+" " " text " ${text}")
  string(REGEX MATCHALL "${if_form}" ifs "${text}")
  string(REGEX MATCHALL "${for_form}" fors "${text}")
  file(RELATIVE_PATH shown ${QV_SOURCE_DIR} ${file})
  foreach(match IN LISTS ifs fors)
    if(NOT match MATCHES "[^A-Za-z0-9_]co_await[^A-Za-z0-9_]")
      continue()
    endif()
    string(REPLACE "`" ";" match "${match}")
    string(STRIP "${match}" match)
    string(APPEND found "${shown}: ${match}\n")
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "co_await inside a condition: await into a named value first, then test it\n${found}")
endif()
list(LENGTH QV_FILES files)
message(STATUS "No co_await inside a condition in ${files} files")
