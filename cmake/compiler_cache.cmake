# Compiles through ccache when it is installed (scripts/deps installs it): its cache outlives the build
# trees and the clones on one machine, so a fresh tree compiles only what changed. A launcher given on the
# command line or in the environment wins; -DQV_CCACHE=OFF compiles directly.
option(QV_CCACHE "Compile through ccache when it is installed" ON)
if(QV_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT DEFINED ENV{CMAKE_CXX_COMPILER_LAUNCHER})
  find_program(QV_CCACHE_PROGRAM ccache)
  if(QV_CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_CCACHE_PROGRAM})
  endif()
endif()
