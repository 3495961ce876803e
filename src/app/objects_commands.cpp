/*
 * Passes the data directory and one optional string to the query module, and answers with its
 * value or error.
 */
#include "app/objects_commands.hpp"

#include "app/replies.hpp"
#include "query/installer.hpp"

namespace qv::app::objects_commands {

Outcome ensure_velisto_objects(const App& app, Args& args) {
    return reply_value(query::ensure_velisto_objects(app.data_dir, args.at<std::optional<std::string>>(0)));
}

}  // namespace qv::app::objects_commands
