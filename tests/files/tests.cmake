qv_test(files_tests
  files/text_codec_test.cpp
  files/text_files_test.cpp
  files/text_oracle_test.cpp
)
# The outside check runs files/node_decode.js from the source tree.
target_compile_definitions(files_tests PRIVATE QV_TEST_FILES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/files")

qv_test(session_tests
  workspace/session_test.cpp
  workspace/session_restore_test.cpp
)
