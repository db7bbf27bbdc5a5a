#pragma once

// For tests only: Apache with mod_auth_gssapi in front of the fake Exchange,
// as a Kerberos-protected Exchange stands: TLS with the fake's certificate
// for localhost, Negotiate (krb5 only, no Basic) against the throw-away
// realm's keytab of HTTP/localhost, the signed-in user handed on as
// X-Remote-User; the same in front of its Autodiscover (every path below
// /autodiscover/). Each request it answers is one line of its access log
// (`zugriffe`: the signed-in user or "-", the status, the path). Run as one
// process (-X) stopped by its process id.

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ews/testdata/ews_fake.hpp"
#include "platform/testdata/kerberos_kdc.hpp"
#include "platform/testdata/testprozess.hpp"

namespace kelvo::ews::test {

class ApacheVorEws {
  public:
    ApacheVorEws(platform::test::KerberosBereich& bereich, const EwsFake& fake)
        : port_(platform::test::freier_port()) {
        const auto d = ordner_.pfad();
        const auto keytab = d / "http.keytab";
        if (!bereich.dienst_anlegen("HTTP/localhost", keytab))
            throw std::runtime_error("Kerberos: kein Schlüssel für HTTP/localhost");
        // Apache's worker reads the keytab and the realm's krb5.conf as www-data.
        (void)std::system(("chown www-data '" + keytab.string() + "' && chmod 755 '" + d.string() +
                           "' '" + bereich.ordner().string() + "'")
                              .c_str());
        const char* module[] = {"mpm_event",  "authz_core", "authn_core",    "authz_user",
                                "headers",    "ssl",        "socache_shmcb", "proxy",
                                "proxy_http", "auth_gssapi"};
        std::ofstream c(d / "httpd.conf");
        c << "ServerRoot /etc/apache2\nServerName localhost\nPidFile " << (d / "httpd.pid").string()
          << "\nDefaultRuntimeDir " << d.string() << "\nErrorLog " << (d / "error.log").string()
          << "\nCustomLog " << (d / "access.log").string() << " \"%u %>s %U\""
          << "\nListen 127.0.0.1:" << port_ << "\nUser www-data\nGroup www-data\n";
        for (const char* m : module)
            c << "LoadModule " << m << "_module /usr/lib/apache2/modules/mod_" << m << ".so\n";
        c << "SSLEngine on\nSSLCertificateFile " << fake.zertifikat().string()
          << "\nSSLCertificateKeyFile " << fake.schluessel().string()
          << "\nSSLProxyEngine on\nSSLProxyVerify none\nSSLProxyCheckPeerName off\n"
             "SSLProxyCheckPeerCN off\n<Location /EWS/>\n AuthType GSSAPI\n AuthName \"Exchange\"\n"
             " GssapiCredStore keytab:"
          << keytab.string()
          << "\n GssapiAllowedMech krb5\n GssapiBasicAuth Off\n Require valid-user\n"
             " RequestHeader set X-Remote-User \"%{REMOTE_USER}s\"\n ProxyPass https://127.0.0.1:"
          << fake.port() << "/EWS/\n</Location>\n<Location /autodiscover/>\n AuthType GSSAPI\n"
          << " AuthName \"Exchange\"\n GssapiCredStore keytab:" << keytab.string()
          << "\n GssapiAllowedMech krb5\n GssapiBasicAuth Off\n Require valid-user\n"
             " RequestHeader set X-Remote-User \"%{REMOTE_USER}s\"\n ProxyPass https://127.0.0.1:"
          << fake.port() << "/autodiscover/\n</Location>\n";
        c.close();
        apache_ = std::make_unique<platform::test::Testprozess>(
            std::vector<std::string>{"apache2", "-X", "-f", (d / "httpd.conf").string()},
            std::vector<std::pair<std::string, std::string>>{}, d / "apache.log", port_);
        if (!apache_->bereit())
            throw std::runtime_error("Apache startet nicht: " + apache_->protokoll());
    }

    [[nodiscard]] std::uint16_t port() const { return port_; }
    // The access log's lines so far ("max@KELVO.TEST 200 /autodiscover/autodiscover.xml").
    [[nodiscard]] std::vector<std::string> zugriffe() const {
        std::vector<std::string> zeilen;
        std::ifstream ein(ordner_.pfad() / "access.log");
        for (std::string z; std::getline(ein, z);) zeilen.push_back(z);
        return zeilen;
    }

  private:
    platform::test::Testordner ordner_;
    std::uint16_t port_;
    std::unique_ptr<platform::test::Testprozess> apache_;
};

}  // namespace kelvo::ews::test
