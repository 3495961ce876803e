# The file area's sources (text encodings and text files) and the workspace session, which restores
# tabs through the text decoder.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_UCHARDET REQUIRED IMPORTED_TARGET uchardet)

target_sources(qv_core PRIVATE
  files/text_cjk.cpp
  files/text_codec.cpp
  files/text_detect.cpp
  files/text_encodings.cpp
  files/text_files.cpp
  files/text_tables.cpp
)
target_link_libraries(qv_core PUBLIC PkgConfig::QV_UCHARDET)

target_sources(qv_core PRIVATE
  workspace/session.cpp
  workspace/session_restore.cpp
  workspace/session_values.cpp
)
