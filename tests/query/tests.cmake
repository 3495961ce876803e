# The query engine: records, the SQL lexer, the ORDS engine and answer reader, the BI Publisher engine,
# the query run, the Autonomous Database check and the Fusion REST call (the remote parts against the
# local stand-ins of tests/fakes).
qv_test(query_tests
  core/xml/pull_reader_test.cpp
  query/atp_check_test.cpp
  query/bip_run_sql_test.cpp
  query/bip_soap_test.cpp
  query/fusion_rest_test.cpp
  query/installer_test.cpp
  query/ords_answer_test.cpp
  query/ords_run_test.cpp
  query/records_test.cpp
  query/run_test.cpp
  query/runreport_answer_test.cpp
  query/runreport_request_test.cpp
  query/sql_text_test.cpp
  query/velisto_archives_test.cpp
)
target_link_libraries(query_tests PRIVATE qv_fakes)
# The statement table that the page's bind scanner is checked against too.
target_compile_definitions(query_tests PRIVATE QV_TEST_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
# RE2 is the reference the reportBytes scanner is checked against.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_RE2 REQUIRED IMPORTED_TARGET re2)
target_link_libraries(query_tests PRIVATE PkgConfig::QV_RE2)
