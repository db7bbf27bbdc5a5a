#pragma once

// Small store operations of the address book, the compose window and the
// settings: the user's own addresses, the names known for addresses, the
// chosen form of address, and the language-model usage report.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/sichten_status.hpp"
#include "core/gesperrt.hpp"
#include "core/model.hpp"
#include "store/mail/adressen.hpp"
#include "store/pim/anreden.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// The most names `bekannte_namen_laden` returns.
inline constexpr std::size_t bekannte_namen_max = 20'000;

// Adds (an) or removes each address in list order; the first failure ends
// the run, and the addresses before it stay changed.
[[nodiscard]] AppResult<void> eigene_adressen_aendern(store::Store& store,
                                                      const std::vector<std::string>& adressen,
                                                      bool an, std::int64_t zeit_ms);

// Fills the known addresses from the stored mail once, then the names, best
// first, at most 20,000.
[[nodiscard]] AppResult<std::vector<store::BekannterName>> bekannte_namen_laden(
    store::Store& store);
// The same as addresses for the compose window's completion.
[[nodiscard]] AppResult<std::vector<core::Address>> bekannte_adressen_laden(store::Store& store);

// The user's form of address for the correspondent (no account: the main
// account of `ms_konto`); false when the address is no mail address.
[[nodiscard]] AppResult<bool> anrede_speichern(store::Store& store,
                                               std::optional<std::string_view> konto,
                                               std::string_view adresse, store::Anrede anrede,
                                               std::int64_t zeit_ms);

[[nodiscard]] AppResult<VerbrauchDto> verbrauch_laden(store::Store& store, std::int64_t seit_ms);

// The work of the command `adressen`: the display names known for mail
// addresses, read on the background connection.
[[nodiscard]] std::expected<std::vector<store::BekannterName>, std::string> bekannte_namen_auftrag(
    core::Gesperrt<store::Store>& speicher);

}  // namespace kelvo::app
