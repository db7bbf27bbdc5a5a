#pragma once

// The view of a stored contact with the two facts derived from the store: the
// form of address the user uses with that person, and whether the contact is
// the user. Also the user's own addresses these are decided by. Everything
// here reads the local store only.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/konten/konto_sicht.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/sichten_kontakt.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "app/pim/sichten_pim.hpp"
#include "core/model.hpp"
#include "store/pim/anreden.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// The stored forms of address of one account by normalised address.
using Anredeverzeichnis = std::unordered_map<std::string, store::AnredeEintrag>;

[[nodiscard]] Anredeverzeichnis anredeverzeichnis_bauen(
    std::vector<store::AnredeEintrag> eintraege);

// The form of address is decided by the contact's first address that has a
// stored form; `binIch` when one of its addresses is an own address.
[[nodiscard]] KontaktDto anrede_fuer_kontakt(core::Contact kontakt,
                                             const Anredeverzeichnis& anreden,
                                             const std::unordered_set<std::string>& eigene);

// One stored contact as its view, with the account's forms of address and
// the own addresses read for it.
[[nodiscard]] AppResult<KontaktDto> kontakt_sicht_bauen(store::Store& store, std::string_view konto,
                                                        core::Contact kontakt);

// The account's contact with that address (any spelling that normalises to
// it) as its view; none without one. The account is taken as given; without
// one, the stored main account.
[[nodiscard]] AppResult<std::optional<KontaktDto>> kontakt_zu_adresse_ermitteln(
    store::Store& store, std::optional<std::string_view> konto, std::string_view adresse);

// Every stored form of address of the account, by address; the account as
// `kontakt_zu_adresse_ermitteln` takes it.
[[nodiscard]] AppResult<std::vector<store::AnredeEintrag>> anreden_laden(
    store::Store& store, std::optional<std::string_view> konto);

// The view of a stored form of address, and of each of a list.
[[nodiscard]] AnredeDto anrede_dto(const store::AnredeEintrag& eintrag);
[[nodiscard]] std::vector<AnredeDto> anreden_dtos(
    const std::vector<store::AnredeEintrag>& eintraege);

// "du" or "sie" as the stored form; none for any other word.
[[nodiscard]] std::optional<store::Anrede> anrede_aus_wort(std::string_view wort);

}  // namespace kelvo::app
