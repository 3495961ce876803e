# The ORDS answer reader against Boost.JSON's parse of the same answer (speed and peak heap).
add_executable(ords_bench ${CMAKE_CURRENT_LIST_DIR}/ords_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/support/heap_peak.cpp)
target_include_directories(ords_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(ords_bench PRIVATE qv_core Boost::json benchmark::benchmark)
qv_warnings(ords_bench)
