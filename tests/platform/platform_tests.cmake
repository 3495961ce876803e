# The platform layer's display-free tests. Include from tests/CMakeLists.txt after qv_test is defined.
qv_test(platform_tests
  ${CMAKE_CURRENT_LIST_DIR}/assets_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ipc_wire_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_queue_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_events_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_args_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uri_rules_test.cpp
)
target_link_libraries(platform_tests PRIVATE qv_platform_base PkgConfig::QV_GLIB)
