#pragma once

// For tests only: npm @modelcontextprotocol/server-everything, the reference MCP server, over
// Streamable HTTP at /mcp. It binds every interface, so tests run it inside a private network
// namespace (platform/testdata/privates_netz.hpp); it starts with an empty environment because
// its `get-env` tool hands the environment out.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testdata/testprozess.hpp"

namespace kelvo::app::test {

class ServerEverything {
  public:
    explicit ServerEverything(const std::filesystem::path& ordner)
        : port_(platform::test::freier_port()),
          prozess_({"env", "-i", "PATH=/usr/bin:/bin", "PORT=" + std::to_string(port_), "node",
                    paket().string(), "streamableHttp"},
                   {}, ordner / "server-everything.log", port_) {}

    [[nodiscard]] bool bereit() { return prozess_.bereit(); }
    [[nodiscard]] std::string protokoll() { return prozess_.protokoll(); }
    [[nodiscard]] std::string adresse() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/mcp";
    }

  private:
    static std::filesystem::path paket() {
        const char* q = std::getenv("KELVO_SOURCE_DIR");
        const std::filesystem::path quelle = q ? q : "..";
        return quelle /
               "third_party/node_modules/@modelcontextprotocol/server-everything/dist/index.js";
    }

    std::uint16_t port_;
    platform::test::Testprozess prozess_;
};

}  // namespace kelvo::app::test
