# The folders of src/ and the arrows between them (ARCHITECTURE §3). Each folder is one library, qv_<folder>,
# that lists only its own sources and links only the libraries of the folders it may use, so a call along an
# arrow that must not exist fails to link; the `source_layers` test (cmake/check_includes.cmake) holds every
# #include "<folder>/..." to the same table. A new folder gets a line here and a CMakeLists.txt of its own.
#
# core knows nothing above it. The stores and clients (connections, query, workspace, metadata, oic) never
# reach platform: where they need a platform service (the keyring, the data directory) they declare it and
# app hands it in. Only app, sso and files use platform; platform sees connections only for the keyring
# interface it implements. mcp reaches stores and clients only through the backend app implements: of
# connections, query, metadata and oic it includes only the record and pure-text headers listed below; nothing
# uses app.
set(QV_FOLDERS core connections query workspace metadata oic platform files sso mcp app)

set(QV_USES_core "")
set(QV_USES_connections core)
set(QV_USES_query core connections)
set(QV_USES_workspace core connections query)
set(QV_USES_metadata core connections query)
set(QV_USES_oic core connections)
set(QV_USES_platform core connections)
set(QV_USES_files core platform)
set(QV_USES_sso core connections platform)
set(QV_USES_mcp core connections query metadata oic)
set(QV_USES_app core connections query workspace metadata oic platform files sso mcp)
# src/main.cpp, the program's entry
set(QV_USES_main app)

# The headers of a used folder that a folder may include, where it may not include them all: mcp sees the
# records and the text rules of connections, query, metadata and oic (the report service's request texts
# and the program's own object names among them), never their clients or stores.
set(QV_ONLY_mcp
  connections/records.hpp
  connections/server_key.hpp
  metadata/catalog.hpp
  oic/flow/describe.hpp
  oic/lookup_export.hpp
  oic/paths.hpp
  oic/request.hpp
  oic/rows.hpp
  query/ords_answer.hpp
  query/records.hpp
  query/rest_records.hpp
  query/runreport_request.hpp
  query/sql_text.hpp
  query/velisto_archives.hpp
)

# System headers that only platform may include (their libraries are linked to qv_platform alone).
set(QV_PLATFORM_HEADERS gtk gdk webkit2 libsecret glib gio)

# qv_library(<folder> <sources>...): the folder's library, with its sources relative to the folder. A
# folder of headers only gives an interface library.
function(qv_library folder)
  if(NOT folder IN_LIST QV_FOLDERS)
    message(FATAL_ERROR "src/${folder} is not in QV_FOLDERS (cmake/folders.cmake)")
  endif()
  set(uses)
  foreach(used ${QV_USES_${folder}})
    list(APPEND uses qv_${used})
  endforeach()
  if(ARGN)
    add_library(qv_${folder} STATIC ${ARGN})
    target_include_directories(qv_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(qv_${folder} PUBLIC ${uses})
    qv_warnings(qv_${folder})
  else()
    add_library(qv_${folder} INTERFACE)
    target_include_directories(qv_${folder} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(qv_${folder} INTERFACE ${uses})
  endif()
endfunction()
