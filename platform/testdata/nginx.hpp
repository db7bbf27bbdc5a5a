#pragma once

// Test helper: nginx (Debian nginx-light) rootless on 127.0.0.1 in a folder
// of the test, with the `location` blocks given; its own error pages (502
// before a closed port, 504 on a slow one) stand for a server in front, and
// its access log counts what reached a server behind it. Its errors go to
// the log of the process, shown when a test fails.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/testdata/testprozess.hpp"
#include "platform/testdata/tls_zertifikat.hpp"

namespace kelvo::platform::test {

// `http`: further lines of the http block (a log_format, say); `tls`: the listener speaks
// HTTPS with that certificate.
struct NginxZusatz {
    std::string http{};
    const TlsZertifikat* tls = nullptr;
};

inline std::unique_ptr<Testprozess> nginx_starten(const std::filesystem::path& o,
                                                  std::uint16_t port, const std::string& orte,
                                                  const NginxZusatz& zusatz = {}) {
    std::string listen = "127.0.0.1:" + std::to_string(port);
    if (zusatz.tls != nullptr) {
        listen += " ssl;\n    ssl_certificate " + zusatz.tls->zertifikat.string() +
                  ";\n    ssl_certificate_key " + zusatz.tls->schluessel.string();
    }
    std::ofstream(o / "nginx.conf")
        << "daemon off;\nmaster_process off;\nworker_processes 1;\npid "
        << (o / "nginx.pid").string()
        << ";\nerror_log stderr;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
        << zusatz.http << "  client_body_temp_path " << (o / "body").string() << ";\n"
        << "  proxy_temp_path " << (o / "proxy").string() << ";\n"
        << "  fastcgi_temp_path " << (o / "fastcgi").string() << ";\n"
        << "  uwsgi_temp_path " << (o / "uwsgi").string() << ";\n"
        << "  scgi_temp_path " << (o / "scgi").string() << ";\n"
        << "  server {\n    listen " << listen << ";\n"
        << orte << "  }\n}\n";
    return std::make_unique<Testprozess>(
        std::vector<std::string>{"nginx", "-e", "stderr", "-p", o.string(), "-c",
                                 (o / "nginx.conf").string()},
        std::vector<std::pair<std::string, std::string>>{}, o / "nginx.log", port);
}

}  // namespace kelvo::platform::test
