# The runReport answer reader against a plain base64 decode and pugixml parse (speed and peak heap).
add_executable(runreport_bench ${CMAKE_CURRENT_LIST_DIR}/runreport_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/support/heap_peak.cpp)
target_include_directories(runreport_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(runreport_bench PRIVATE qv_core benchmark::benchmark)
qv_warnings(runreport_bench)
