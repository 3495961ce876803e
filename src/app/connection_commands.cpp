/*
 * Turns connection calls into replies: each handler takes its decoded arguments by position,
 * passes them with the app's data directory to the connections module, and wraps the result.
 * Handlers with something to send back use reply_value; deleting and activating use reply_null.
 */
#include "app/connection_commands.hpp"

#include "app/replies.hpp"
#include "connections/exchange.hpp"
#include "connections/import.hpp"
#include "connections/operations.hpp"

namespace qv::app::connection_commands {

namespace cn = qv::connections;

Outcome list_connections(const App& app, Args&) {
    return reply_value(cn::list_connections(app.data_dir));
}

Outcome create_connection(const App& app, Args& args) {
    return reply_value(cn::add_connection(app.data_dir, args.at<cn::ConnectionInput>(0)));
}

Outcome update_connection(const App& app, Args& args) {
    // Position 0 is the id and position 1 the new input; index and type must both match the order
    // in which the arguments were decoded.
    return reply_value(cn::update_connection(app.data_dir, args.at<std::string>(0), args.at<cn::ConnectionInput>(1)));
}

Outcome delete_connection(const App& app, Args& args) {
    return reply_null(cn::delete_connection(app.data_dir, args.at<std::string>(0)));
}

Outcome set_active_connection(const App& app, Args& args) {
    return reply_null(cn::set_active_connection(app.data_dir, args.at<std::string>(0)));
}

Outcome export_connections(const App& app, Args& args) {
    return reply_value(
        cn::export_connections(app.data_dir, args.at<std::vector<std::string>>(0), args.at<std::string>(1)));
}

Outcome preview_connection_import(const App& app, Args& args) {
    return reply_value(cn::preview_connection_import(app.data_dir, args.at<std::string>(0)));
}

Outcome import_connections(const App& app, Args& args) {
    return reply_value(cn::import_connections(app.data_dir, args.at<std::string>(0)));
}

}  // namespace qv::app::connection_commands
