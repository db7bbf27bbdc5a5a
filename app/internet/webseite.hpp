#pragma once

// The reader of one public web page for the model. It cannot become a way into the user's
// network: it resolves names itself and lets the client connect only to the addresses it
// checked, uses no proxy, cookies or credentials, follows at most four redirects itself
// (never from https to http), reads only HTML, XHTML and text of at most 1 MiB in UTF-8, and
// gives up after 25 seconds.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/internet/oeffentlich.hpp"
#include "core/laufzeit.hpp"
#include "core/url.hpp"

namespace kelvo::app {

inline constexpr std::size_t kSeiteHoechstBytes = 1'048'576;
inline constexpr std::size_t kSeiteHoechstText = 16'000;

struct Socketadresse {
    IpAdresse ip;
    std::uint16_t port = 0;
};

// Refused when the list is empty or one address is not public.
[[nodiscard]] std::expected<void, std::string> adressen_oeffentlich_pruefen(
    std::span<const Socketadresse> adressen);

// The source result of a page text (valid UTF-8) of a media type in lower case.
[[nodiscard]] std::expected<nlohmann::json, std::string> webseite_quelle_bauen(
    const core::Url& adresse, std::string_view medientyp, std::string_view text);

// The reading without the overall deadline; `stopp` ends it at once.
[[nodiscard]] std::expected<nlohmann::json, std::string> webseite_abrufen(
    std::string_view adresse, core::Laufzeit& laufzeit, std::stop_token stopp = {});

// The reading within 25 seconds.
[[nodiscard]] std::expected<nlohmann::json, std::string> webseite_lesen(std::string_view adresse,
                                                                        core::Laufzeit& laufzeit);

}  // namespace kelvo::app
