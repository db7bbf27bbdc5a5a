#pragma once

// For tests inside the private network (platform/testdata/privates_netz.hpp): nginx on
// public-looking addresses of `lo`, ports 80 and 443, with a certificate for the given names
// that the process then trusts (SSL_CERT_FILE), stopped by its process id.

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/testdata/testordner.hpp"

namespace kelvo::app::test {

struct NetzserverAngaben {
    std::vector<std::string> adressen{};  // "100.128.0.1", "[2001:200::1]"
    std::vector<std::string> namen{};     // the certificate's DNS names
    std::string orte{};                   // location blocks of both servers
    std::string nur_tls{};                // further location blocks of the HTTPS server
};

struct Netzserver {
    std::filesystem::path o;

    // Pages go into `ordner / "www"` before or after the start.
    Netzserver(std::filesystem::path ordner, const NetzserverAngaben& a) : o(std::move(ordner)) {
        using platform::test::datei_schreiben;
        using platform::test::dateiinhalt;
        const std::string d = o.string();
        std::string san;
        for (const auto& n : a.namen) san += (san.empty() ? "DNS:" : ",DNS:") + n;
        const std::string zertifikat =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=kelvo-test-ca -addext subjectAltName=" +
            san + " -keyout '" + d + "/key.pem' -out '" + d + "/cert.pem' >/dev/null 2>&1";
        if (std::system(zertifikat.c_str()) != 0) throw std::runtime_error("openssl");
        std::filesystem::create_directories(o / "www");
        // Inside the namespace root is mapped; nginx must not switch to nobody.
        std::string conf = "user root root;\nworker_processes 1;\npid " + d +
                           "/nginx.pid;\nerror_log " + d + "/error.log;\nevents {}\nhttp {\n" +
                           "  access_log " + d + "/access.log;\n";
        for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf += std::string("  ") + t + "_temp_path " + d + "/" + t + ";\n";
        const auto server = [&](const std::string& port, const std::string& zusatz) {
            conf += "  server {\n";
            for (const auto& adresse : a.adressen)
                conf += "    listen " + adresse + ":" + port + zusatz + ";\n";
            conf += "    root " + d + "/www;\n    absolute_redirect off;\n";
        };
        server("80", "");
        conf += a.orte + "  }\n";
        server("443", " ssl");
        conf += "    ssl_certificate " + d + "/cert.pem;\n    ssl_certificate_key " + d +
                "/key.pem;\n" + a.orte + a.nur_tls + "  }\n}\n";
        datei_schreiben(o / "nginx.conf", conf);
        if (std::system(("nginx -c '" + d + "/nginx.conf' -e '" + d + "/error.log'").c_str()) != 0)
            throw std::runtime_error("nginx: " + dateiinhalt(o / "error.log"));
        ::setenv("SSL_CERT_FILE", (o / "cert.pem").c_str(), 1);
    }
    ~Netzserver() {
        const auto pid = platform::test::dateiinhalt(o / "nginx.pid");
        if (!pid.empty()) ::kill(std::stoi(pid), SIGTERM);
    }
    Netzserver(const Netzserver&) = delete;
    Netzserver& operator=(const Netzserver&) = delete;
};

}  // namespace kelvo::app::test
