#pragma once

// Contacts at the account's provider, with the local copy in `kontakte`
// kept under the id the provider answered. A contact holds at most three
// mail addresses and three phone numbers; one without a folder goes into the
// account's standard address book.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "core/model.hpp"

namespace kelvo::app {

inline constexpr std::size_t kontakt_hoechstens = 3;

// What a caller asks to save; `id` absent or blank for a new contact.
struct KontaktEingabe {
    std::string name;
    std::vector<std::string> adressen;
    std::vector<std::string> telefone;
    std::optional<std::string> ordner;
    std::optional<std::string> id;
    std::optional<std::string> firma;
    std::optional<core::Anschrift> anschrift;
};

// The folder text trimmed, else the account's first standard address book in
// the store's order, else "".
[[nodiscard]] AppResult<std::string> kontaktordner_bestimmen(
    Kern& kern, std::string_view konto, std::optional<std::string_view> ordner);

// Every text trimmed, the empty ones dropped, order kept.
[[nodiscard]] std::vector<std::string> nichtleere_texte(const std::vector<std::string>& texte);

// The two limits, addresses first.
[[nodiscard]] AppResult<void> kontaktmengen_pruefen(std::size_t adressen, std::size_t telefone);

}  // namespace kelvo::app
