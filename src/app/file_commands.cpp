/*
 * Passes text file reads and writes to the files module and turns their results into replies.
 */
#include "app/file_commands.hpp"

#include "app/replies.hpp"
#include "files/text_files.hpp"

namespace qv::app::file_commands {

Outcome read_text_file(const App&, Args& args) { return reply_value(files::read_text_file(args.at<std::string>(0))); }

Outcome write_text_file(const App&, Args& args) {
    auto written = files::write_text_file(args.at<std::string>(0), args.at<std::string>(1), args.at<std::string>(2));
    // The error record travels as compact JSON text inside the failure.
    if (!written) return std::unexpected(json::to_json(written.error(), json::Layout::Compact));
    return std::string("null");
}

}  // namespace qv::app::file_commands
