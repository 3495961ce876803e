// What the flood tests share: the MCP server in a process of its own (limited to the descriptors a
// desktop process usually gets), and this process's own descriptor limit raised for the flood.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qv::test {

inline constexpr int kProcessFiles = 1024;

// mcp_test_server with its standard input and output on pipes; closing its input stops it. `deadlines`:
// each wait of a connection gets that long instead of the server's own limits.
class ServerProcess {
public:
    explicit ServerProcess(int max_files = kProcessFiles, std::optional<std::chrono::seconds> deadlines = std::nullopt);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::uint16_t port() const { return port_; }
    const std::string& token() const { return token_; }
    std::size_t open_descriptors() const;

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::uint16_t port_ = 0;
    std::string token_;
};

// This process's descriptor limit raised as far as it may go, for the flood's own end of the connections.
std::size_t raise_own_descriptor_limit();

}  // namespace qv::test
