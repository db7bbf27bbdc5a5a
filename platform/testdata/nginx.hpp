#pragma once

// Test helper: nginx (Debian nginx-light) rootless on 127.0.0.1 in a folder
// of the test, with the `location` blocks given; its own error pages (502
// before a closed port, 504 on a slow one) stand for a server in front.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/testdata/testprozess.hpp"

namespace kelvo::platform::test {

inline std::unique_ptr<Testprozess> nginx_starten(const std::filesystem::path& o, std::uint16_t port,
                                                  const std::string& orte) {
    std::ofstream(o / "nginx.conf")
        << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << (o / "nginx.pid").string()
        << ";\nerror_log " << (o / "error.log").string()
        << ";\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
        << "  client_body_temp_path " << (o / "body").string() << ";\n"
        << "  proxy_temp_path " << (o / "proxy").string() << ";\n"
        << "  fastcgi_temp_path " << (o / "fastcgi").string() << ";\n"
        << "  uwsgi_temp_path " << (o / "uwsgi").string() << ";\n"
        << "  scgi_temp_path " << (o / "scgi").string() << ";\n"
        << "  server {\n    listen 127.0.0.1:" << port << ";\n"
        << orte << "  }\n}\n";
    return std::make_unique<Testprozess>(
        std::vector<std::string>{"nginx", "-e", (o / "error.log").string(), "-p", o.string(), "-c",
                                 (o / "nginx.conf").string()},
        std::vector<std::pair<std::string, std::string>>{}, o / "nginx.log", port);
}

}  // namespace kelvo::platform::test
