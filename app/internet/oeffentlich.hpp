#pragma once

// What research may touch: the one gate for every web address that is read, offered to the
// model as a source or followed as a redirect, the rule that tells a public internet address
// from a private, shared, documentation or otherwise special one, and the source result that
// turns raw search hits into checked, de-duplicated entries for the model.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "core/url.hpp"

namespace kelvo::app {

inline constexpr std::string_view kUrlUngueltig = "Die Webadresse ist ungültig oder zu lang.";
inline constexpr std::string_view kUrlUnvollstaendig =
    "Bitte eine vollständige öffentliche Webadresse angeben.";
inline constexpr std::string_view kUrlNurHttp =
    "Recherche liest nur öffentliche HTTP(S)-Webseiten ohne Anmeldung auf Port 80 oder 443.";
inline constexpr std::string_view kUrlInternesNetz =
    "Interne und besondere Netzadressen sind keine Internetquellen.";
inline constexpr std::string_view kUrlInternerName =
    "Interne Servernamen sind keine Internetquellen.";

// An IPv4 address (`v6` false, the first four bytes) or an IPv6 address, in network order.
struct IpAdresse {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};
    friend bool operator==(const IpAdresse&, const IpAdresse&) = default;
};

// A dotted IPv4 address or an IPv6 address without brackets; none for anything else.
[[nodiscard]] std::optional<IpAdresse> ip_lesen(std::string_view text);

[[nodiscard]] bool ip_oeffentlich(const IpAdresse& ip);

// The checked address without fragment, or the German refusal. No network access.
[[nodiscard]] std::expected<core::Url, std::string> oeffentliche_url_pruefen(std::string_view text);

// The entry of one raw hit, or none when it has no public URL or one already seen.
[[nodiscard]] std::optional<nlohmann::json> suchtreffer_bauen(std::set<std::string>& gesehen,
                                                              const nlohmann::json& treffer);

// The source result of a search: at most eight entries in the order of the raw hits.
[[nodiscard]] nlohmann::json websuche_ergebnis_bauen(std::string_view anbindung,
                                                     std::span<const nlohmann::json> treffer);

// The moment of reading, as RFC 3339 in UTC with "+00:00".
[[nodiscard]] std::string abrufzeit_jetzt();

}  // namespace kelvo::app
