// Fifty pages of 100 integrations (5,000 rows) from the Integration Cloud stand-in: our road (the client's
// call, a Boost.JSON parse of the body, the integration rows) against the same fifty GETs made with plain
// libcurl (one easy handle per call, Basic credentials, the body into a string) and a plain Boost.JSON parse,
// in one run. Rounds alternate which side goes first; the ratio is of the medians of each side's wall time
// per round (throughput: theirs over ours, target >= 0.7), with the calling thread's CPU time beside it.
// QV_BENCH_OIC_ROUNDS overrides the 15 rounds.
#include <curl/curl.h>

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fakes/fake_oracle.hpp"
#include "fakes/oic_service.hpp"
#include "oic/client.hpp"
#include "oic/paths.hpp"
#include "oic/rows.hpp"
#include "support/goals.hpp"
#include "support/median.hpp"
#include "support/oic_pages.hpp"
#include "support/paired.hpp"

using qv::bench::median;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPages = 50;
constexpr int kPageSize = 100;
constexpr int kDefaultRounds = 15;

qv::connections::Connection connection(const std::string& base_url) {
    qv::connections::Connection c;
    c.base_url = base_url;
    c.username = "ADMIN";
    c.password = "Welcome1";
    c.kind = "oic";
    return c;
}

std::size_t ours(const qv::connections::Connection& conn) {
    return qv::bench::read_integration_pages(conn, kPages, qv::oic::oic_page_query);
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

std::size_t theirs(const std::string& base_url) {
    std::size_t items = 0;
    for (int page = 0; page < kPages; ++page) {
        const std::string url =
            base_url + "/ic/api/integration/v1/integrations?limit=100&offset=" + std::to_string(page * kPageSize);
        std::string body;
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_USERPWD, "ADMIN:Welcome1");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(easy) != CURLE_OK) std::abort();
        curl_easy_cleanup(easy);
        items += boost::json::parse(body).at("items").as_array().size();
    }
    return items;
}

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const char* rounds_text = std::getenv("QV_BENCH_OIC_ROUNDS");
    const int rounds = rounds_text ? std::max(1, std::atoi(rounds_text)) : kDefaultRounds;

    qv::fakes::FakeOracle fake;
    fake.oic_service().set_integration_count(kPages * kPageSize);
    const auto conn = connection(fake.base_url());
    if (ours(conn) != kPages * kPageSize || theirs(fake.base_url()) != kPages * kPageSize) {
        std::fprintf(stderr, "the stand-in did not list 5,000 integrations\n");
        return 1;
    }

    std::vector<double> ours_wall, theirs_wall, ours_cpu, theirs_cpu;
    for (int round = 0; round < rounds; ++round) {
        const auto run = [&](bool mine) {
            const auto w0 = Clock::now();
            const double c0 = qv::bench::thread_seconds();
            const std::size_t n = mine ? ours(conn) : theirs(fake.base_url());
            const double cpu = qv::bench::thread_seconds() - c0;
            const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
            if (n != kPages * kPageSize) std::abort();
            (mine ? ours_wall : theirs_wall).push_back(wall);
            (mine ? ours_cpu : theirs_cpu).push_back(cpu);
        };
        run(round % 2 == 0);
        run(round % 2 != 0);
    }
    std::printf("50 pages of 100 integrations, %d rounds (median per round)\n", rounds);
    std::printf("  ours (client, parse, rows): %8.1f ms wall, %8.1f ms CPU\n", median(ours_wall) * 1e3,
                median(ours_cpu) * 1e3);
    std::printf("  plain libcurl and parse:    %8.1f ms wall, %8.1f ms CPU\n", median(theirs_wall) * 1e3,
                median(theirs_cpu) * 1e3);
    const double ratio = median(theirs_wall) / median(ours_wall);
    std::printf("throughput ratio %.2fx (target >= 0.7x) %s; CPU ratio %.2fx\n", ratio, qv::bench::goal(ratio >= 0.7),
                median(theirs_cpu) / median(ours_cpu));
    curl_global_cleanup();
    return qv::bench::goals_status();
}
