#pragma once

// The endpoint's access key in the credential store (entry `tarvex:modell`):
// read, stored, removed and put back. Only the refresh-token field of the
// sign-in record carries it.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "auth/speicher.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::app {

// The handle over the credential store the body passes in (may be none).
[[nodiscard]] auth::Anmeldeablage modell_ablage(std::shared_ptr<platform::Schluesselbund> speicher);

// The stored key; a failed read, a missing entry and an empty secret all give none.
[[nodiscard]] std::optional<std::string> modellschluessel_lesen(const auth::Anmeldeablage& ablage);

// The stored key as it is, with a failed read as its error text.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> modellschluessel_genau_lesen(
    const auth::Anmeldeablage& ablage);

// Stores the key, or removes the entry for none; the error is the display text.
[[nodiscard]] std::expected<void, std::string> modellschluessel_schreiben(
    const auth::Anmeldeablage& ablage, const std::optional<std::string>& schluessel);

}  // namespace kelvo::app
