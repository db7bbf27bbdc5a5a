#pragma once

// Test helper: OpenLDAP's slapd as a throw-away domain directory on a loopback port, in its own
// folder, taking SASL GSSAPI binds of the Kerberos realm (service ldap/localhost), readable
// only after a bind. A small schema gives it what a domain's directory answers:
// `userPrincipalName`, Exchange's `serviceConnectionPoint` with `serviceBindingInformation`,
// and a root entry with `defaultNamingContext` and `configurationNamingContext`. The directory
// holds max (userPrincipalName max@KELVO.TEST) with the given mail and one connection point
// per given address. libldap of the test process finds it as its process-wide address while
// the object lives; SASL_NOCANON keeps the service name "localhost". Stopped by its process id
// with the object.

#include <ldap.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testdata/kerberos_kdc.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/testprozess.hpp"

namespace kelvo::platform::test {

// libldap reads its environment once per process, at its first use, which may come from any
// test before a directory runs: what every directory of the tests needs is set before main.
// The user's own ldap.conf and .ldaprc stay out of the tests.
inline const bool kLdapUmgebung = [] {
    ::setenv("LDAPSASL_NOCANON", "on", 1);
    ::setenv("LDAPCONF", "/dev/null", 1);
    ::setenv("LDAPRC", "/nonexistent/kelvo-ldaprc", 1);
    return true;
}();

class Verzeichnisdienst {
  public:
    Verzeichnisdienst(KerberosBereich& bereich, const std::string& mail,
                      const std::vector<std::string>& autodiscover)
        : port_(freier_port()) {
        const auto d = ordner_.pfad();
        const auto keytab = d / "ldap.keytab";
        if (!bereich.dienst_anlegen("ldap/localhost", keytab))
            throw std::runtime_error("Kerberos: kein Schlüssel für ldap/localhost");
        std::filesystem::create_directory(d / "db");
        std::ofstream(d / "kelvo.schema")
            << "attributetype ( 1.3.6.1.4.1.55555.1.1 NAME 'userPrincipalName' EQUALITY "
               "caseIgnoreMatch SUBSTR caseIgnoreSubstringsMatch SYNTAX "
               "1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )\n"
               "attributetype ( 1.3.6.1.4.1.55555.1.2 NAME 'serviceBindingInformation' EQUALITY "
               "caseIgnoreMatch SUBSTR caseIgnoreSubstringsMatch SYNTAX "
               "1.3.6.1.4.1.1466.115.121.1.15 )\n"
               "attributetype ( 1.3.6.1.4.1.55555.1.3 NAME 'configurationNamingContext' EQUALITY "
               "distinguishedNameMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.12 SINGLE-VALUE )\n"
               "attributetype ( 1.3.6.1.4.1.55555.1.4 NAME 'defaultNamingContext' EQUALITY "
               "distinguishedNameMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.12 SINGLE-VALUE )\n"
               "objectclass ( 1.3.6.1.4.1.55555.2.1 NAME 'serviceConnectionPoint' SUP top "
               "STRUCTURAL MUST cn MAY serviceBindingInformation )\n"
               "objectclass ( 1.3.6.1.4.1.55555.2.2 NAME 'kelvoKonto' SUP top AUXILIARY MAY "
               "userPrincipalName )\n";
        std::ofstream(d / "rootdse.ldif")
            << "dn:\nconfigurationNamingContext: cn=Configuration,dc=kelvo,dc=test\n"
               "defaultNamingContext: dc=kelvo,dc=test\n";
        std::ofstream(d / "slapd.conf")
            << "include /etc/ldap/schema/core.schema\ninclude /etc/ldap/schema/cosine.schema\n"
               "include /etc/ldap/schema/inetorgperson.schema\ninclude "
            << (d / "kelvo.schema").string() << "\npidfile " << (d / "slapd.pid").string()
            << "\nmodulepath /usr/lib/ldap\nmoduleload back_mdb\nsasl-host localhost\n"
               "sasl-realm KELVO.TEST\nrootDSE "
            << (d / "rootdse.ldif").string()
            << "\ndatabase mdb\nsuffix \"dc=kelvo,dc=test\"\nrootdn \"cn=admin,dc=kelvo,dc=test\"\n"
               "directory "
            << (d / "db").string() << "\naccess to * by users read by * none\n";
        std::ofstream daten(d / "daten.ldif");
        daten << "dn: dc=kelvo,dc=test\nobjectClass: dcObject\nobjectClass: organization\n"
                 "o: Kelvo\ndc: kelvo\n\n"
                 "dn: cn=max,dc=kelvo,dc=test\nobjectClass: inetOrgPerson\n"
                 "objectClass: kelvoKonto\ncn: max\nsn: Muster\nmail: "
              << mail
              << "\nuserPrincipalName: max@KELVO.TEST\n\n"
                 "dn: cn=Configuration,dc=kelvo,dc=test\nobjectClass: organizationalRole\n"
                 "cn: Configuration\n";
        for (std::size_t i = 0; i < autodiscover.size(); ++i)
            daten << "\ndn: cn=ews" << i
                  << ",cn=Configuration,dc=kelvo,dc=test\nobjectClass: serviceConnectionPoint\n"
                     "cn: ews"
                  << i << "\nserviceBindingInformation: " << autodiscover[i] << "\n";
        daten.close();
        const std::string befehl = "slapadd -f '" + (d / "slapd.conf").string() + "' -l '" +
                                   (d / "daten.ldif").string() + "' >'" +
                                   (d / "slapadd.log").string() + "' 2>&1";
        if (std::system(befehl.c_str()) != 0)
            throw std::runtime_error("slapadd: Verzeichnis nicht angelegt");
        // In front, with its connection log, until the object stops it.
        slapd_ = std::make_unique<Testprozess>(
            std::vector<std::string>{"slapd", "-f", (d / "slapd.conf").string(), "-h",
                                     "ldap://127.0.0.1:" + std::to_string(port_) + "/", "-d",
                                     "256"},
            std::vector<std::pair<std::string, std::string>>{{"KRB5_KTNAME", keytab.string()}},
            d / "slapd.log", port_);
        if (!slapd_->bereit()) throw std::runtime_error("slapd startet nicht: " + protokoll());
        vorgabe_.setzen("ldap://localhost:" + std::to_string(port_));
    }

    [[nodiscard]] std::string protokoll() const { return slapd_ ? slapd_->protokoll() : ""; }

  private:
    // libldap's process-wide address, put back on destruction.
    class Vorgabe {
      public:
        Vorgabe() = default;
        Vorgabe(const Vorgabe&) = delete;
        Vorgabe& operator=(const Vorgabe&) = delete;
        ~Vorgabe() {
            if (gesetzt_)
                (void)ldap_set_option(nullptr, LDAP_OPT_URI, alt_ ? alt_->c_str() : nullptr);
        }
        void setzen(const std::string& uri) {
            char* alt = nullptr;
            if (ldap_get_option(nullptr, LDAP_OPT_URI, &alt) == LDAP_OPT_SUCCESS && alt) {
                alt_ = alt;
                ldap_memfree(alt);
            }
            if (ldap_set_option(nullptr, LDAP_OPT_URI, uri.c_str()) != LDAP_OPT_SUCCESS)
                throw std::runtime_error("libldap: Adresse des Verzeichnisses nicht gesetzt");
            gesetzt_ = true;
        }

      private:
        bool gesetzt_ = false;
        std::optional<std::string> alt_;
    };

    Testordner ordner_;
    std::uint16_t port_;
    std::unique_ptr<Testprozess> slapd_;
    Vorgabe vorgabe_;
};

}  // namespace kelvo::platform::test
