# The query engine: records, the ORDS client and answer reader, the query run, the Autonomous Database
# check and the Fusion REST call (the remote parts against the local stand-ins of tests/fakes).
qv_test(query_tests
  core/xml/pull_reader_test.cpp
  query/atp_check_test.cpp
  query/fusion_client_test.cpp
  query/fusion_rest_test.cpp
  query/installer_test.cpp
  query/ords_answer_test.cpp
  query/ords_client_test.cpp
  query/ords_text_test.cpp
  query/records_test.cpp
  query/run_test.cpp
  query/runreport_answer_test.cpp
  query/runreport_request_test.cpp
  query/velisto_archives_test.cpp
)
target_link_libraries(query_tests PRIVATE qv_fakes)
# RE2 is the reference the reportBytes scanner is checked against.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_RE2 REQUIRED IMPORTED_TARGET re2)
target_link_libraries(query_tests PRIVATE PkgConfig::QV_RE2)
