// qv-fake-oracle — the local Oracle stand-ins as a program, for end-to-end runs and for trying the
// workbench without an Oracle account. Prints one line with its URL when it is ready, then serves
// until SIGINT or SIGTERM.
//
//   qv-fake-oracle [--port N] [--db FILE] [--tls] [--user U] [--password P] [--schema S] [--token T]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "fakes/fake_oracle.hpp"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: qv-fake-oracle [--port N] [--db FILE] [--tls] [--user U] [--password P] [--schema S] "
                 "[--token T]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    qv::fakes::FakeOracleOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--tls") {
            options.tls = true;
        } else if (arg == "--port" && has_value) {
            const long port = std::strtol(argv[++i], nullptr, 10);
            if (port < 0 || port > 65535) return usage();
            options.port = static_cast<std::uint16_t>(port);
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
        qv::fakes::FakeOracle server(options);
        std::printf("qv-fake-oracle listening on %s (ORDS schema %s, user %s)\n", server.base_url().c_str(),
                    options.schema.c_str(), options.username.c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv-fake-oracle: %s\n", e.what());
        return 1;
    }
    return 0;
}
