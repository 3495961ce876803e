// fakes/setup_export_service.hpp — the pod's setup-data CSV export as REST resources: the task look-up
// (setupTasks with q=TaskCode='…'), the job's start (POST to the task, offering and template export
// collections), its process and result records, which report it done from a set poll on, and the result's
// enclosures FileContent and ProcessLog. Each way the pod can answer is a setting.
#pragma once
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_oracle.hpp"

namespace qv::fakes {

struct SetupExportSettings {
    // Task code -> the JSON object text of its setupTasks row; a code not here finds no row.
    std::map<std::string, std::string> tasks = {
        {"AP_MANAGE_PAYMENT_TERMS",
         R"({"TaskCode":"AP_MANAGE_PAYMENT_TERMS","TaskName":"Manage Payment Terms","CSVExportImportSupportedFlag":"Y"})"}};
    std::string process_id = "777";    // the ProcessId member of the start answer, as JSON text
    std::size_t polls_to_finish = 1;   // the first poll (process record) that finds the job done
    bool completed_flag = true;        // done polls set ProcessCompletedFlag (else only the status tells)
    std::string status = "COMPLETED";  // the result's StatusCode once done; "" gives no StatusCode at all
    enum class Content { Zip, Base64Lines, JsonError } content = Content::Zip;
    std::string process_log = "Export started\nTask AP_MANAGE_PAYMENT_TERMS: 1 error\n";
};

class SetupExportService {
public:
    static bool serves(std::string_view path);
    CannedResponse answer(const RecordedRequest& request);

    void set(SetupExportSettings settings);
    // The archive FileContent carries: one CSV member.
    static std::string archive();
    // The bodies of the job starts, in order.
    std::vector<std::string> started_bodies() const;

private:
    mutable std::mutex mutex_;
    SetupExportSettings settings_;
    std::size_t polls_ = 0;  // process-record polls since the last start
    std::vector<std::string> started_;
};

}  // namespace qv::fakes
