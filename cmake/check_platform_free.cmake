# Fails when an executable loads a library of the platform layer (GTK, GDK, WebKit, JavaScriptCore, GLib,
# GIO or libsecret), on its own link line or through another library: ldd lists every shared library the
# loader brings in.
#   cmake -DQV_BINARY=<executable> -P cmake/check_platform_free.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${QV_BINARY}")
  message(FATAL_ERROR "no executable at ${QV_BINARY}")
endif()
execute_process(COMMAND ldd ${QV_BINARY} OUTPUT_VARIABLE loaded ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${QV_BINARY} failed: ${errors}")
endif()
string(REGEX MATCHALL "lib(gtk|gdk|webkit2gtk|javascriptcoregtk|glib|gobject|gio|secret)-[^ \t\n]*" platform "${loaded}")
list(REMOVE_DUPLICATES platform)
if(platform)
  list(JOIN platform ", " named)
  message(FATAL_ERROR "${QV_BINARY} loads the platform layer's libraries: ${named}")
endif()
string(REGEX MATCHALL "\n" lines "${loaded}")
list(LENGTH lines count)
message(STATUS "${QV_BINARY}: ${count} shared libraries, none of GTK, WebKit, GLib or libsecret")
