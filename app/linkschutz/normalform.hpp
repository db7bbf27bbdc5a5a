#pragma once

// The canonical form of a link and its hash: links from mails and from the
// phishing feed are compared by these alone, so that the case of scheme and
// host, a default port, user data, dots after the host and escapes of
// unreserved characters make no difference.

#include <expected>
#include <string>
#include <string_view>

#include "core/sha256.hpp"
#include "core/url.hpp"

namespace kelvo::app {

inline constexpr std::size_t kLinkHoechstlaenge = 65'536;

inline constexpr std::string_view kLinkUngueltig =
    "Der Link ist ungültig oder zu lang für die lokale Prüfung.";
inline constexpr std::string_view kLinkKeineWebadresse = "Der Link ist keine gültige Webadresse.";
inline constexpr std::string_view kLinkNurHttp =
    "Nur HTTP- und HTTPS-Adressen können geprüft werden.";
inline constexpr std::string_view kZieldomainUngueltig = "Die Zieldomain ist ungültig.";

// The serialisation of the parsed http or https URL without user data and
// trailing host dots, with percent-escapes normalised; or the German refusal.
[[nodiscard]] std::expected<std::string, std::string> link_normalform(std::string_view link);

// The same for a link already parsed (the feed's rows): its serialisation needs no second
// parse, since parsing a serialised URL gives it back unchanged.
[[nodiscard]] std::expected<std::string, std::string> link_normalform(core::Url url);

// SHA-256 of the canonical form's bytes.
[[nodiscard]] core::Sha256 link_hash(std::string_view normalform);

}  // namespace kelvo::app
