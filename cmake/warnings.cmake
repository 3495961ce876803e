# Warnings as errors on the project's own targets. GCC 12 reports false -Wrestrict hits inside
# std::string at -O3 (GCC bug 105329), so that one warning is left out.
function(qv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual
                                           -Wno-restrict -Werror)
endfunction()
