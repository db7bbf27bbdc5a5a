#pragma once

// The user's domain exceptions: domains whose links the check does not look
// up. The list is validated and normalised as a whole before the database is
// touched, then replaces the stored one in one transaction.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/linkschutz/datenbank.hpp"
#include "core/json.hpp"

namespace kelvo::app {

inline constexpr std::size_t kAusnahmenHoechstzahl = 200;

struct DomainException {
    std::string domain;
    bool include_subdomains = false;

    friend bool operator==(const DomainException&, const DomainException&) = default;
    static constexpr auto json_fields() {
        return core::json::record(
                   "DomainException", core::json::field("domain", &DomainException::domain),
                   core::json::field("includeSubdomains", &DomainException::include_subdomains))
            .deny_unknown_keys();
    }
};

// One domain as the list stores it: trimmed, without trailing dots, IDNA
// ASCII, lower case, checked as a full host name; or the German refusal.
[[nodiscard]] std::expected<std::string, std::string> domain_normalisieren(std::string_view text);

// The stored list in byte order of the domain, on an open connection.
[[nodiscard]] std::expected<std::vector<DomainException>, std::string> domain_ausnahmen_lesen(
    store::Verbindung& db);

[[nodiscard]] std::expected<std::vector<DomainException>, std::string> domain_ausnahmen_laden(
    const Linkschutz& linkschutz);

// Replaces the stored list; answers it as read back.
[[nodiscard]] std::expected<std::vector<DomainException>, std::string> domain_ausnahmen_speichern(
    const Linkschutz& linkschutz, const std::vector<DomainException>& liste);

}  // namespace kelvo::app
