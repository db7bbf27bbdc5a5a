#pragma once

// How the user addresses a correspondent ("du" or "sie"), per account and
// normalised address: chosen by the user, or inferred from mail. The user's
// choice always wins; an inference never overrides it, nor a later inference.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/fehler.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"

namespace kelvo::store {

enum class Anrede { du, sie };
enum class AnredeHerkunft { gesetzt, erschlossen };

struct AnredeEintrag {
    std::string adresse;  // normalised
    Anrede anrede = Anrede::sie;
    AnredeHerkunft herkunft = AnredeHerkunft::gesetzt;
    std::int64_t wann_ms = 0;

    friend bool operator==(const AnredeEintrag&, const AnredeEintrag&) = default;
};

// A stored address form as the shell code names it.
using AnredeRow = AnredeEintrag;

// The stored word, "du" or "sie".
[[nodiscard]] std::string_view anrede_text(Anrede anrede);

// None when the address does not normalise or has no stored form.
[[nodiscard]] std::expected<std::optional<AnredeEintrag>, StoreError> store_get_anrede(
    Store& store, std::string_view account, std::string_view adresse);

// The user's choice; false (nothing written) when the address does not normalise.
[[nodiscard]] std::expected<bool, StoreError> store_set_anrede(Store& store,
                                                               std::string_view account,
                                                               std::string_view adresse,
                                                               Anrede anrede, std::int64_t wann_ms);

// An inferred form; true exactly when a row was inserted or changed. It
// changes only an inferred row that is not newer than itself.
[[nodiscard]] std::expected<bool, StoreError> store_record_erschlossene_anrede(
    Store& store, std::string_view account, std::string_view adresse, Anrede anrede,
    std::int64_t wann_ms);

// True exactly when one row was removed.
[[nodiscard]] std::expected<bool, StoreError> store_delete_anrede(Store& store,
                                                                  std::string_view account,
                                                                  std::string_view adresse);

// Every stored form of the account by address.
[[nodiscard]] std::expected<std::vector<AnredeEintrag>, StoreError> store_list_anreden(
    Store& store, std::string_view account);

// One row of "adresse, anrede, herkunft, wann_ms"; the words are compared
// trimmed and without regard to ASCII case ("du" else sie, "erschlossen"
// else gesetzt).
[[nodiscard]] std::expected<AnredeEintrag, StoreError> store_read_anrede_row(const Zeile& z);

}  // namespace kelvo::store
