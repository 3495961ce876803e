# The Linux platform layer, included from src/CMakeLists.txt.
#   qv_platform_base  display-free parts: asset table, command-channel wire format, events to the page, URL rules,
#                     shell-service arguments, the main-thread queue (the unit tests link this one)
#   qv_platform       the GTK 3 + WebKitGTK 4.1 shell on top of it
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_BROTLI_DEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(QV_GLIB REQUIRED IMPORTED_TARGET GLOBAL glib-2.0)
pkg_check_modules(QV_BROTLI_ENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(QV_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)

get_filename_component(QV_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
include(${QV_ROOT}/tools/embed_assets/page_assets.cmake)

set(_qv_platform ${CMAKE_CURRENT_LIST_DIR})

add_library(qv_platform_base STATIC
  ${_qv_platform}/assets.cpp
  ${_qv_platform}/ipc_wire.cpp
  ${_qv_platform}/main_queue.cpp
  ${_qv_platform}/mime.cpp
  ${_qv_platform}/page_events.cpp
  ${_qv_platform}/shell_args.cpp
  ${_qv_platform}/uri_rules.cpp
  ${QV_PAGE_ASSETS_SOURCE}
)
target_link_libraries(qv_platform_base PUBLIC qv_core PRIVATE PkgConfig::QV_BROTLI_DEC PkgConfig::QV_GLIB)
qv_warnings(qv_platform_base)

add_library(qv_platform STATIC
  ${_qv_platform}/channel.cpp
  ${_qv_platform}/dialogs.cpp
  ${_qv_platform}/opener.cpp
  ${_qv_platform}/page_scheme.cpp
  ${_qv_platform}/shell.cpp
  ${_qv_platform}/shell_services.cpp
  ${_qv_platform}/view_policy.cpp
)
if(QV_E2E)
  # The automation hook exists only in the end-to-end test build.
  target_sources(qv_platform PRIVATE ${_qv_platform}/automation.cpp)
  target_compile_definitions(qv_platform PRIVATE QV_E2E=1
    QV_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} QV_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    QV_VERSION_PATCH=${PROJECT_VERSION_PATCH})
endif()
target_link_libraries(qv_platform PUBLIC qv_platform_base PkgConfig::QV_WEBKIT)
qv_warnings(qv_platform)
