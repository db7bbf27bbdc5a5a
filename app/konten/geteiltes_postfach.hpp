#pragma once

// Adding a shared mailbox by hand: the mailbox of another person or team
// that a connected Exchange or Microsoft 365 account may open. The lending
// account's access is tried on the mailbox before anything is stored.

#include <expected>
#include <optional>
#include <string>

#include "app/konten/sichten_konto.hpp"
#include "app/laufzeit/betrieb.hpp"

namespace kelvo::app {

// `hauptkonto` none: the remembered main mailbox lends its access. Answers
// the mailbox's trimmed lower-case address.
[[nodiscard]] std::expected<std::string, VerbindungsfehlerDto> geteiltes_postfach(
    Betrieb& s, std::string adresse, std::optional<std::string> hauptkonto);

}  // namespace kelvo::app
