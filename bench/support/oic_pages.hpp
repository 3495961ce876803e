// bench/support/oic_pages.hpp — the Integration Cloud client's own read of a paged integration list: each
// page through the client, a Boost.JSON parse, the integration rows. The count of rows read.
#pragma once
#include <boost/json/parse.hpp>
#include <cstdio>
#include <cstdlib>

#include "oic/client.hpp"
#include "oic/paths.hpp"
#include "oic/rows.hpp"

namespace qv::bench {

inline std::size_t read_integration_pages(const connections::Connection& connection, int pages,
                                          oic::QueryPairs (*page_query)(std::uint32_t offset)) {
    std::size_t rows = 0;
    for (int page = 0; page < pages; ++page) {
        oic::OicRequest request;
        request.path = oic::oic_integrations_path();
        request.query = page_query(static_cast<std::uint32_t>(page) * oic::kPageSize);
        auto body = oic::send_oic_request(connection, std::move(request));
        if (!body) {
            std::fprintf(stderr, "%s\n", body.error().c_str());
            std::abort();
        }
        rows += oic::read_integration_items(boost::json::parse(*body)).size();
    }
    return rows;
}

}  // namespace qv::bench
