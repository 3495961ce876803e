# The page's files embedded in the executable.
#
# Where they come from, in this order:
#  1. npm is on the PATH and ui/node_modules exists: the build runs `npm run build` in ui/ (or
#     `npm run build:e2e` when QV_E2E is on) whenever a page source changed, then embeds ui/dist
#     (ui/dist-e2e).
#  2. ui/dist (ui/dist-e2e) was built beforehand: it is embedded as it is; configure again after
#     rebuilding it by hand.
#  3. neither: a one-file placeholder page, so that C++-only builds work.
# Defines the tool `embed_assets` and the variable QV_PAGE_ASSETS_SOURCE (the generated source).
option(QV_BUILD_PAGE "Build the page with npm when its packages are installed" ON)

# The tool names each file's MIME type as the program serves it, so it compiles platform's table itself:
# qv_platform embeds the tool's output and cannot be linked into it.
add_executable(embed_assets
  ${PROJECT_SOURCE_DIR}/tools/embed_assets/embed_assets.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/mime.cpp
)
target_include_directories(embed_assets PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(embed_assets PRIVATE PkgConfig::QV_BROTLI_ENC Threads::Threads)
qv_warnings(embed_assets)

set(_qv_ui ${PROJECT_SOURCE_DIR}/ui)
if(QV_E2E)
  set(_qv_dist ${_qv_ui}/dist-e2e)
  set(_qv_page_script build:e2e)
else()
  set(_qv_dist ${_qv_ui}/dist)
  set(_qv_page_script build)
endif()

find_program(QV_NPM npm)
if(QV_BUILD_PAGE AND QV_NPM AND EXISTS ${_qv_ui}/node_modules)
  file(GLOB_RECURSE _qv_page_sources CONFIGURE_DEPENDS ${_qv_ui}/src/* ${_qv_ui}/public/*)
  # The page's index.html is rewritten by every page build, so it stands for the whole folder.
  add_custom_command(
    OUTPUT ${_qv_dist}/index.html
    COMMAND ${QV_NPM} run --silent ${_qv_page_script}
    WORKING_DIRECTORY ${_qv_ui}
    DEPENDS ${_qv_page_sources} ${_qv_ui}/index.html ${_qv_ui}/package.json ${_qv_ui}/package-lock.json
            ${_qv_ui}/vite.config.ts ${_qv_ui}/tsconfig.json
    COMMENT "Building the page (npm run ${_qv_page_script})"
    VERBATIM)
  set(_qv_asset_dir ${_qv_dist})
  set(_qv_asset_deps ${_qv_dist}/index.html)
  message(STATUS "Page: built by npm from ui/ into ${_qv_dist}")
elseif(EXISTS ${_qv_dist}/index.html)
  file(GLOB_RECURSE _qv_asset_deps CONFIGURE_DEPENDS ${_qv_dist}/*)
  set(_qv_asset_dir ${_qv_dist})
  message(STATUS "Page: embedding the prebuilt ${_qv_dist}")
else()
  set(_qv_asset_dir ${PROJECT_SOURCE_DIR}/tools/embed_assets/placeholder)
  set(_qv_asset_deps ${_qv_asset_dir}/index.html)
  message(STATUS "Page: no npm packages and no ${_qv_dist}; embedding the placeholder page")
endif()

set(_qv_gen ${CMAKE_BINARY_DIR}/generated)
set(QV_PAGE_ASSETS_SOURCE ${_qv_gen}/page_assets.cpp)
add_custom_command(
  OUTPUT ${_qv_gen}/page_assets.cpp ${_qv_gen}/page_assets.bin
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_qv_gen}
  COMMAND embed_assets ${_qv_asset_dir} ${_qv_gen}/page_assets.cpp ${_qv_gen}/page_assets.bin
  DEPENDS embed_assets ${_qv_asset_deps}
  COMMENT "Embedding the page's files"
  VERBATIM)
# The source pulls the blob in through .incbin, which the compiler's dependency scan cannot see.
set_source_files_properties(${QV_PAGE_ASSETS_SOURCE} PROPERTIES GENERATED TRUE OBJECT_DEPENDS ${_qv_gen}/page_assets.bin)
