# The local Oracle stand-ins (a library for the tests, and the qv-fake-oracle program), their own
# tests, and the remote-call layer's tests, which run against them.
find_package(OpenSSL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ZLIB REQUIRED)

add_library(qv_fakes STATIC
  fakes/catalog.cpp
  fakes/data_model_program.cpp
  fakes/demo_schema.cpp
  fakes/fake_oracle.cpp
  fakes/oracle_date.cpp
  fakes/oracle_sql.cpp
  fakes/ords_service.cpp
  fakes/report_run.cpp
  fakes/rest_service.cpp
  fakes/tls.cpp
)
target_include_directories(qv_fakes PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(qv_fakes PUBLIC qv_core Boost::json OpenSSL::SSL OpenSSL::Crypto SQLite::SQLite3 ZLIB::ZLIB)
qv_warnings(qv_fakes)

add_executable(qv-fake-oracle fakes/main.cpp)
target_link_libraries(qv-fake-oracle PRIVATE qv_fakes)
qv_warnings(qv-fake-oracle)

qv_test(fakes_tests
  fakes/data_model_program_test.cpp
  fakes/demo_schema_test.cpp
  fakes/oracle_date_test.cpp
  fakes/oracle_sql_test.cpp
  fakes/fake_oracle_test.cpp
)
target_link_libraries(fakes_tests PRIVATE qv_fakes)
# The demo data is checked against the editor's own sample query, read from the page's source.
target_compile_definitions(fakes_tests PRIVATE
  QV_SAMPLE_QUERY_FILE="${PROJECT_SOURCE_DIR}/ui/src/session/sampleQuery.ts")

qv_test(core_http_tests
  core/http/answer_head_test.cpp
  core/http/client_test.cpp
  core/http/encoding_test.cpp
)
target_link_libraries(core_http_tests PRIVATE qv_fakes)
