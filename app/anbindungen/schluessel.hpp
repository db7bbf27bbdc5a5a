#pragma once

// Access keys of connections in the credential store, bound to the data directory: a head
// entry "P:K" whose secret counts the pieces ("#kelvo-anbindung-v1:n") and the pieces "P:K#j"
// of at most 900 UTF-16 code units each, all under the service "Fenra-Kelvo-Anbindungen". P is
// the profile prefix made of the data directory's canonical path; K the connection's
// identifier. A key is never part of a message.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/schluesselbund.hpp"

namespace kelvo::app {

inline constexpr std::string_view kAnbindungsdienst = "Fenra-Kelvo-Anbindungen";
inline constexpr std::string_view kSchluesselmarke = "#kelvo-anbindung-v1:";
// The fixed identifier of the document service's key.
inline constexpr std::string_view kDataloaderKennung = "kelvo_opendataloader";

// The first 24 hexadecimal digits of the SHA-256 of the directory's canonical path.
[[nodiscard]] std::expected<std::string, std::string> profilkennung(
    const std::filesystem::path& datenordner);
// The user name of the head entry: "P:K".
[[nodiscard]] std::expected<std::string, std::string> anbindungsschluessel_eintrag(
    const std::filesystem::path& datenordner, std::string_view kennung);

[[nodiscard]] std::expected<std::optional<std::string>, std::string> anbindungsschluessel_lesen(
    platform::Schluesselbund& bund, const std::filesystem::path& datenordner,
    std::string_view kennung);
// Stores the key (replacing an earlier one), or deletes it for none.
[[nodiscard]] std::expected<void, std::string> anbindungsschluessel_schreiben(
    platform::Schluesselbund& bund, const std::filesystem::path& datenordner,
    std::string_view kennung, const std::optional<std::string>& schluessel);

}  // namespace kelvo::app
