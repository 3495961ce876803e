// query/velisto_archives.hpp — the program's two BI Publisher objects as the catalog exports them:
// the data model archive (type "xdmz") and the report archive (type "xdoz"). Built from resources/velisto
// at build time and held in the executable; never written to disk.
#pragma once
#include <string_view>

namespace qv::query {

inline constexpr std::string_view kVelistoFolderName = "Velisto";
inline constexpr std::string_view kDatamodelObjectName = "VelistoDM.xdm";
inline constexpr std::string_view kReportObjectName = "VelistoReport.xdo";
inline constexpr std::string_view kDatamodelObjectType = "xdmz";
inline constexpr std::string_view kReportObjectType = "xdoz";

std::string_view datamodel_archive();
std::string_view report_archive();

}  // namespace qv::query
