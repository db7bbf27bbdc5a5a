#pragma once

// The domain's directory as a Linux domain member reaches it: libldap's own configuration names
// the directory (ldap.conf, LDAPRC, LDAPURI and the other LDAP* variables), the bind is SASL
// GSSAPI on the user's ticket of the default cache. It only reads, and every failure is quiet:
// what could not be read stays empty.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::platform {

struct Verzeichnisauskunft {
    // `mail` of the entry whose userPrincipalName is the principal.
    std::optional<std::string> mail;
    // Every `serviceBindingInformation` of the Autodiscover service connection points below
    // the directory's configurationNamingContext, in the order the directory answered; only
    // looked for when `mail` was found.
    std::vector<std::string> autodiscover;

    friend bool operator==(const Verzeichnisauskunft&, const Verzeichnisauskunft&) = default;
};

// One session: bind, the root entry, the user's entry by `prinzipal` ("max@KELVO.TEST"), the
// service connection points, all inside `frist`; what has not been read by then stays empty.
[[nodiscard]] Verzeichnisauskunft verzeichnis_lesen(std::string_view prinzipal,
                                                    std::chrono::milliseconds frist);

// A value as it stands inside an LDAP filter: `*`, `(`, `)`, `\` and NUL as \2a, \28, \29, \5c
// and \00, so that a name can never change what the filter asks.
[[nodiscard]] std::string ldap_filterwert(std::string_view wert);

}  // namespace kelvo::platform
