# The connection book, the exchange file, the import and secrets at rest.
qv_test(connections_tests
  connections/commands_test.cpp
  connections/exchange_test.cpp
  connections/import_test.cpp
  connections/operations_test.cpp
  connections/records_test.cpp
  connections/secrets_test.cpp
  connections/server_key_test.cpp
)

# The same checks against a real Secret Service, in a private session bus with an unlocked keyring.
add_executable(connections_keyring_tests connections/keyring_test.cpp)
# GIO drives the keyring daemon itself (locking and unlocking it without a prompt).
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_TEST_GIO REQUIRED IMPORTED_TARGET gio-2.0)
target_link_libraries(connections_keyring_tests PRIVATE qv_core PkgConfig::QV_TEST_GIO GTest::gtest GTest::gtest_main)
target_include_directories(connections_keyring_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
qv_warnings(connections_keyring_tests)
add_test(NAME connections_keyring_tests
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/connections/with_keyring.sh $<TARGET_FILE:connections_keyring_tests>)
