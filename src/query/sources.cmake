# The remote-call layer (core/http, libcurl) and the query engine: records, the SQL lexer, the ORDS engine,
# the query run, the Autonomous Database check and the Fusion REST call.
target_sources(qv_core PRIVATE
  core/http/answer_head.cpp
  core/http/client.cpp
  core/http/encoding.cpp
  core/http/reason_phrase.cpp
  core/http/remote_texts.cpp
  query/atp_check.cpp
  query/fusion_rest.cpp
  query/ords_answer.cpp
  query/ords_run.cpp
  query/records.cpp
  query/run.cpp
  query/sql_text.cpp
)
find_package(CURL 7.85 REQUIRED)  # CURLOPT_PROTOCOLS_STR
target_link_libraries(qv_core PUBLIC CURL::libcurl)
# ICU for the full Unicode upper-case mapping of Oracle names and the lexer's letters.
if(NOT TARGET PkgConfig::QV_ICU)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QV_ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
endif()
target_link_libraries(qv_core PRIVATE PkgConfig::QV_ICU)

# The BI Publisher engine, SQL on a Fusion pod through the program's report: the runReport request and
# answer, with the codecs and the XML reading they need.
target_sources(qv_core PRIVATE
  core/codec/base64.cpp
  core/codec/gzip.cpp
  core/xml/pull_reader.cpp
  core/xml/xml.cpp
  query/bip_run_sql.cpp
  query/bip_soap.cpp
  query/report_output.cpp
  query/runreport_answer.cpp
  query/runreport_request.cpp
)
find_package(ZLIB REQUIRED)
find_package(pugixml REQUIRED)
target_link_libraries(qv_core PUBLIC pugixml::pugixml ZLIB::ZLIB)

# The program's BI Publisher objects, their rewrite for a user, the catalog call and the installer.
include(${CMAKE_CURRENT_SOURCE_DIR}/query/archives.cmake)
