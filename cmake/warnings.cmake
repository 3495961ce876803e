# Warnings as errors on the project's own targets. GCC 12 reports false -Wrestrict hits inside
# std::string at -O3 (GCC bug 105329), and at -O2 takes an Asio coroutine frame's own operator delete
# for a mismatch with the frame's allocation (-Wmismatched-new-delete), so those two are left out. The fuzz build (clang) shows
# its warnings without failing on them: g++ is the compiler that keeps the code warning-free, and a
# warning only clang gives must not stop the fuzzers.
function(qv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual
                                           $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict -Wno-mismatched-new-delete>
                                           $<$<NOT:$<BOOL:${QV_FUZZ}>>:-Werror>)
endfunction()
