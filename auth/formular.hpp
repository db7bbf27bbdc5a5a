#pragma once

// application/x-www-form-urlencoded as browsers and OAuth servers write it:
// the bytes A-Z a-z 0-9 * - . _ stay, a space becomes "+", every other byte
// "%XX". Used for token requests, authorization addresses and the queries of
// loopback redirects.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::auth {

using Formularpaare = std::vector<std::pair<std::string, std::string>>;

// "name=wert&name=wert" in the given order.
[[nodiscard]] std::string formular_kodieren(const Formularpaare& paare);

// The pairs of a query (without "?"), in order: empty parts skipped, "+" as
// space, "%XX" decoded, a "%" without two hex digits kept as it is.
[[nodiscard]] Formularpaare formular_dekodieren(std::string_view query);

}  // namespace kelvo::auth
