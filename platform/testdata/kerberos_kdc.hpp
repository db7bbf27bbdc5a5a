#pragma once

// Test helper: a throw-away Kerberos realm KELVO.TEST with its own KDC on a
// loopback port and the principal "max" (password "geheim"). The realm's
// configuration and the default ticket cache are set in the environment for
// the helper's life, so libkrb5 in the test process finds them.

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/testdata/testordner.hpp"
#include "platform/testdata/testprozess.hpp"

namespace kelvo::platform::test {

class KerberosBereich {
  public:
    static constexpr const char* kBereich = "KELVO.TEST";

    KerberosBereich() {
        const auto port = std::to_string(freier_port());
        const auto d = ordner_.pfad().string();
        std::filesystem::create_directory(ordner_ / "kdc");
        std::ofstream(ordner_ / "krb5.conf")
            << "[libdefaults]\n default_realm = KELVO.TEST\n dns_lookup_kdc = false\n"
               " dns_lookup_realm = false\n rdns = false\n dns_canonicalize_hostname = false\n"
               " udp_preference_limit = 1\n[realms]\n KELVO.TEST = {\n  kdc = 127.0.0.1:"
            << port << "\n }\n";
        std::ofstream(ordner_ / "kdc.conf")
            << "[kdcdefaults]\n kdc_listen = 127.0.0.1:" << port
            << "\n kdc_tcp_listen = 127.0.0.1:" << port
            << "\n[realms]\n KELVO.TEST = {\n  database_name = " << d
            << "/kdc/principal\n  key_stash_file = " << d << "/kdc/stash\n  acl_file = " << d
            << "/kdc/kadm5.acl\n }\n";
        umgebung_.setzen("KRB5_CONFIG", d + "/krb5.conf");
        umgebung_.setzen("KRB5_KDC_PROFILE", d + "/kdc.conf");
        umgebung_.setzen("KRB5CCNAME", "FILE:" + d + "/ccache");
        if (!ausfuehren("kdb5_util create -s -r KELVO.TEST -P meister") ||
            !ausfuehren("kadmin.local -q 'addprinc -pw geheim max'"))
            throw std::runtime_error("Kerberos: Datenbank nicht angelegt");
        kdc_ = std::make_unique<Testprozess>(std::vector<std::string>{"krb5kdc", "-n"},
                                             std::vector<std::pair<std::string, std::string>>{},
                                             ordner_ / "kdc.log",
                                             static_cast<std::uint16_t>(std::stoi(port)));
        if (!kdc_->bereit())
            throw std::runtime_error("Kerberos: KDC startet nicht: " + kdc_->protokoll());
    }

    // A ticket for max in the default cache, valid for `sekunden`.
    [[nodiscard]] bool anmelden(int sekunden = 600) {
        return ausfuehren("echo geheim | kinit -l " + std::to_string(sekunden) + "s max");
    }

    // A service principal with a random key, its keytab written to `keytab`.
    [[nodiscard]] bool dienst_anlegen(const std::string& principal,
                                      const std::filesystem::path& keytab) {
        return ausfuehren("kadmin.local -q 'addprinc -randkey " + principal + "'") &&
               ausfuehren("kadmin.local -q 'ktadd -k " + keytab.string() + " " + principal + "'");
    }

    // Drops the ticket of max.
    void abmelden() { (void)ausfuehren("kdestroy"); }

    [[nodiscard]] const std::filesystem::path& ordner() const { return ordner_.pfad(); }

    // The cache file itself, for tests that point elsewhere.
    [[nodiscard]] std::filesystem::path cache() const { return ordner_ / "ccache"; }

  private:
    static bool ausfuehren(const std::string& befehl) {
        return std::system((befehl + " >/dev/null 2>&1").c_str()) == 0;
    }

    Testordner ordner_;
    Umgebung umgebung_;
    std::unique_ptr<Testprozess> kdc_;
};

}  // namespace kelvo::platform::test
