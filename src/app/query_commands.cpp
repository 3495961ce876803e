/*
 * Runs SQL and checks connections through the query module, on the app's data directory; the first
 * answers with the run's value, the second with null or an error.
 */
#include "app/query_commands.hpp"

#include "app/replies.hpp"
#include "query/atp_check.hpp"
#include "query/run.hpp"

namespace qv::app::query_commands {

Outcome execute_sql(const App& app, Args& args) {
    // The text and the parameters are handed over as movable, so these two arguments must not be
    // read again afterwards.
    return reply_value(query::execute_sql(app.data_dir, std::move(args.at<std::string>(0)),
                                          std::move(args.at<std::vector<query::QueryParam>>(1)),
                                          args.at<std::optional<std::int64_t>>(2),
                                          args.at<std::optional<std::int64_t>>(3),
                                          args.at<std::optional<std::string>>(4)));
}

Outcome check_atp_connection(const App& app, Args& args) {
    return reply_null(query::check_atp_connection(app.data_dir, args.at<std::optional<std::string>>(0)));
}

}  // namespace qv::app::query_commands
