// metadata/xlsx_sink.hpp — the XLSX export writer on libxlsxwriter in constant-memory mode: one sheet,
// "Sheet1", a header row of string cells, then one sheet row per row. Each finished row goes to a
// temporary file at once, so memory stays at a few megabytes however many rows pass.
#pragma once
#include <memory>
#include <string>

#include "core/store/data_dir.hpp"
#include "metadata/export_sink.hpp"

namespace qv::metadata {

// The workbook is made at `header` (or at `finish` when no header came), with its temporary data in the
// folder that `temp_dir` resolves to, made when missing. `finish` saves it beside the target under a
// temporary name, through a descriptor of its own (the library never opens the target's path), and
// only a whole workbook takes the target's place. A writer destroyed without `finish`, or whose save
// fails, leaves the target as it was and no temporary file.
Result<std::unique_ptr<ExportSink>> make_xlsx_sink(ExportTarget target, store::DataDir temp_dir);

}  // namespace qv::metadata
