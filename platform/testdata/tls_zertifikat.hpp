#pragma once

// Test helper: a throw-away self-signed certificate that names only the
// address 127.0.0.1 (so "localhost" is a wrong name), made with the openssl
// tool in a folder of the caller. Test peers (Dovecot, the SMTP sink, HTTPS
// servers) present it; clients trust it through SSL_CERT_FILE.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kelvo::platform::test {

struct TlsZertifikat {
    std::filesystem::path zertifikat;
    std::filesystem::path schluessel;

    // `namen` is the subjectAltName; peers that must be reached as "localhost" (Kerberos
    // names the service by host) pass "DNS:localhost,IP:127.0.0.1".
    explicit TlsZertifikat(const std::filesystem::path& ordner,
                           const std::string& namen = "IP:127.0.0.1")
        : zertifikat(ordner / "zertifikat.pem"), schluessel(ordner / "schluessel.pem") {
        const std::string befehl =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
            " -days 2 -subj /CN=kelvo-test -addext subjectAltName=" +
            namen + " -keyout '" + schluessel.string() + "' -out '" + zertifikat.string() +
            "' >/dev/null 2>&1";
        if (std::system(befehl.c_str()) != 0) {
            throw std::runtime_error("openssl konnte kein Testzertifikat erzeugen");
        }
    }
};

}  // namespace kelvo::platform::test
