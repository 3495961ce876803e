// qv-fake-oracle — the local Oracle stand-ins as a program, for end-to-end runs and for trying the
// workbench without an Oracle account. Prints one line with its URL when it is ready, then serves
// until SIGINT or SIGTERM.
//
//   qv-fake-oracle [--port N] [--db FILE] [--tls] [--user U] [--password P] [--schema S] [--token T]
//                  [--empty-catalog] [--foreign-report OTHER] [--switch S]... [--control-port N]
//                  [--answer-delay MS]
//
// A database that does not exist yet (a new --db file, or the default in-memory one) starts with the
// demo tables: suppliers, sites and payables invoices, and GL_JE_LINES to page through. An existing
// file is never altered.
// --empty-catalog: the program's report runs only once installed into the user's folder (without it,
// runReport takes the report as installed, so a Fusion connection runs SQL at once).
// --foreign-report OTHER: the user's folder holds the program's data model and a report made over for
// OTHER (as if copied from another account), so runs fail until the report is replaced.
// An Integration Cloud instance with a few demo integrations, lookups, adapter connections and runs answers
// under /ic/api/integration/v1 (fakes/oic_service.hpp) for --user and --password.
// As a forward proxy it always serves the sign-in hosts (identity provider, pod, Integration Cloud).
// --switch S: sets one of their switches (fakes/sign_in_switches.hpp), e.g. --switch autoLogin=casey,300.
// --control-port N: serves the control route (fakes/control_route.hpp) on that loopback port (0: any
// free one) and prints a second line with its URL.
// --answer-delay MS: every answer goes out MS milliseconds after its request (a slow pod or database).
//
//   qv-fake-oracle --list-zip FILE
//
// opens FILE as a ZIP archive through libzip, as the program reads archives, prints one "name<TAB>bytes"
// line per member read whole and exits; 1 with libzip's reason when it is no archive (the end-to-end
// checks read the archives the program writes with it).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <stdexcept>

#include "core/zip/zip.hpp"
#include "fakes/control_route.hpp"
#include "fakes/demo_schema.hpp"
#include "fakes/fake_oracle.hpp"
#include "fakes/sign_in_switches.hpp"
#include "query/report_rewrite.hpp"
#include "query/velisto_archives.hpp"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: qv-fake-oracle [--port N] [--db FILE] [--tls] [--user U] [--password P] [--schema S] "
                 "[--token T] [--empty-catalog] [--foreign-report OTHER] [--switch S]... [--control-port N] "
                 "[--answer-delay MS]\n"
                 "switches:");
    for (std::string_view name : qv::fakes::sign_in_switch_names())
        std::fprintf(stderr, " %.*s", static_cast<int>(name.size()), name.data());
    std::fputc('\n', stderr);
    return 2;
}

int list_zip(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto reader = in.is_open() ? qv::zip::Reader::open(bytes) : qv::fail("cannot open the file");
    if (!reader) {
        std::fprintf(stderr, "%s: %s\n", path, reader.error().c_str());
        return 1;
    }
    for (std::size_t i = 0; i < reader->size(); ++i) {
        const auto member = reader->read(i);
        if (!member) {
            std::fprintf(stderr, "%s: %s\n", reader->name(i).c_str(), member.error().c_str());
            return 1;
        }
        std::printf("%s\t%zu\n", reader->name(i).c_str(), member->size());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--list-zip") return list_zip(argv[2]);
    qv::fakes::FakeOracleOptions options;
    options.demo_schema = true;
    std::string foreign;
    std::vector<std::string> switches;
    std::optional<std::uint16_t> control_port;
    long answer_delay_ms = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--tls") {
            options.tls = true;
        } else if ((arg == "--port" || arg == "--control-port") && has_value) {
            const long port = std::strtol(argv[++i], nullptr, 10);
            if (port < 0 || port > 65535) return usage();
            (arg == "--port" ? options.port : control_port.emplace()) = static_cast<std::uint16_t>(port);
        } else if (arg == "--answer-delay" && has_value) {
            answer_delay_ms = std::strtol(argv[++i], nullptr, 10);
            if (answer_delay_ms < 0) return usage();
        } else if (arg == "--switch" && has_value) {
            switches.emplace_back(argv[++i]);
        } else if (arg == "--db" && has_value) {
            options.db_path = argv[++i];
        } else if (arg == "--user" && has_value) {
            options.username = argv[++i];
        } else if (arg == "--password" && has_value) {
            options.password = argv[++i];
        } else if (arg == "--schema" && has_value) {
            options.schema = argv[++i];
        } else if (arg == "--token" && has_value) {
            options.token = argv[++i];
        } else if (arg == "--empty-catalog") {
            options.require_installed_report = true;
        } else if (arg == "--foreign-report" && has_value) {
            options.require_installed_report = true;
            foreign = argv[++i];
        } else {
            return usage();
        }
    }

    // Block the stop signals before the server's thread starts, so only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    try {
        const bool new_database = qv::fakes::is_new_database(options.db_path);
        qv::fakes::FakeOracle server(options);
        server.set_answer_delay(std::chrono::milliseconds(answer_delay_ms));
        if (new_database) std::printf("qv-fake-oracle: created the demo tables in %s\n", options.db_path.c_str());
        if (!foreign.empty()) {
            const std::string folder = "/~" + options.username + "/Velisto/";
            auto report = qv::query::rewrite_report_template(qv::query::report_archive(), foreign);
            if (!report) throw std::runtime_error(report.error());
            // Its metadata names the folder it came from, so it is put in place rather than uploaded.
            server.put_catalog_object(folder + "VelistoDM.xdm", "xdmz", std::string(qv::query::datamodel_archive()));
            server.put_catalog_object(folder + "VelistoReport.xdo", "xdoz", std::move(*report));
        }
        for (const std::string& item : switches) {
            if (auto error = qv::fakes::apply_sign_in_switch(server.sign_in_hosts(), item))
                throw std::runtime_error(*error);
        }
        std::unique_ptr<qv::fakes::ControlRoute> control;
        if (control_port) control = std::make_unique<qv::fakes::ControlRoute>(server, *control_port);
        std::printf("qv-fake-oracle listening on %s (ORDS schema %s, user %s)\n", server.base_url().c_str(),
                    options.schema.c_str(), options.username.c_str());
        if (control) std::printf("qv-fake-oracle control route on %s\n", control->base_url().c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv-fake-oracle: %s\n", e.what());
        return 1;
    }
    return 0;
}
