# The program's BI Publisher objects: resources/velisto zipped by tools/velisto_archives (the layout
# archive first, as it is a member of the report archive) and embedded in qv_core as a generated source.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(QV_RE2 REQUIRED IMPORTED_TARGET re2)

set(_qv_src ${CMAKE_CURRENT_SOURCE_DIR})
set(_qv_res ${_qv_src}/../resources/velisto)

add_executable(velisto_archives ${_qv_src}/../tools/velisto_archives/velisto_archives.cpp ${_qv_src}/core/zip/zip.cpp)
target_include_directories(velisto_archives PRIVATE ${_qv_src})
target_link_libraries(velisto_archives PRIVATE PkgConfig::QV_LIBZIP)
qv_warnings(velisto_archives)

set(_qv_out ${CMAKE_BINARY_DIR}/generated/velisto)
set(_qv_layout_members businessView.xml layout.xml version.txt)
set(_qv_layout_args)
set(_qv_layout_files)
foreach(m ${_qv_layout_members})
  list(APPEND _qv_layout_args "${m}=${_qv_res}/report/blank_en_US/${m}")
  list(APPEND _qv_layout_files ${_qv_res}/report/blank_en_US/${m})
endforeach()
add_custom_command(
  OUTPUT ${_qv_out}/blank_en_US.xpt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_qv_out}
  COMMAND velisto_archives zip ${_qv_out}/blank_en_US.xpt ${_qv_layout_args}
  DEPENDS velisto_archives ${_qv_layout_files}
  COMMENT "Zipping the report layout"
  VERBATIM)
add_custom_command(
  OUTPUT ${_qv_out}/VelistoDM.xdmz
  COMMAND velisto_archives zip ${_qv_out}/VelistoDM.xdmz _datamodel.xdm=${_qv_res}/_datamodel.xdm
          ~metadata.meta=${_qv_res}/datamodel/~metadata.meta
  DEPENDS velisto_archives ${_qv_out}/blank_en_US.xpt ${_qv_res}/_datamodel.xdm ${_qv_res}/datamodel/~metadata.meta
  COMMENT "Zipping the data model archive"
  VERBATIM)
add_custom_command(
  OUTPUT ${_qv_out}/VelistoReport.xdoz
  COMMAND velisto_archives zip ${_qv_out}/VelistoReport.xdoz _report.xdo=${_qv_res}/report/_report.xdo
          blank_en_US.xpt=${_qv_out}/blank_en_US.xpt blank.xpt.png=${_qv_res}/report/blank.xpt.png
          xdo.cfg=${_qv_res}/report/xdo.cfg ~metadata.meta=${_qv_res}/report/~metadata.meta
  DEPENDS velisto_archives ${_qv_out}/blank_en_US.xpt ${_qv_res}/report/_report.xdo ${_qv_res}/report/blank.xpt.png
          ${_qv_res}/report/xdo.cfg ${_qv_res}/report/~metadata.meta
  COMMENT "Zipping the report archive"
  VERBATIM)
add_custom_command(
  OUTPUT ${_qv_out}/velisto_archives.cpp
  COMMAND velisto_archives embed ${_qv_out}/velisto_archives.cpp ${_qv_out}/VelistoDM.xdmz ${_qv_out}/VelistoReport.xdoz
  DEPENDS velisto_archives ${_qv_out}/VelistoDM.xdmz ${_qv_out}/VelistoReport.xdoz
  COMMENT "Embedding the BI Publisher objects"
  VERBATIM)

target_sources(qv_core PRIVATE
  ${_qv_out}/velisto_archives.cpp
  core/zip/zip.cpp
  query/report_rewrite.cpp
  query/velisto_objects.cpp
  query/installer.cpp
)
target_link_libraries(qv_core PRIVATE PkgConfig::QV_LIBZIP PkgConfig::QV_RE2)
