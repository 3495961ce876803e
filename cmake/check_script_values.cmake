# Fails when the program calls the script engine's functions that make a context or a value of its own:
# the page's answers and events go in as script text, and a value made here could land in another
# context than the one WebKit uses. nm lists the functions the executable takes from shared libraries.
#   cmake -DQV_BINARY=<executable> -P cmake/check_script_values.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${QV_BINARY}")
  message(FATAL_ERROR "no executable at ${QV_BINARY}")
endif()
execute_process(COMMAND nm --dynamic --undefined-only ${QV_BINARY} OUTPUT_VARIABLE imported ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm ${QV_BINARY} failed: ${errors}")
endif()
string(REGEX MATCHALL "jsc_(context_new|value_new)[a-z_]*" makers "${imported}")
list(REMOVE_DUPLICATES makers)
if(makers)
  list(JOIN makers ", " named)
  message(FATAL_ERROR "${QV_BINARY} makes script values of its own: ${named}")
endif()
message(STATUS "${QV_BINARY} makes no script context or value of its own")
