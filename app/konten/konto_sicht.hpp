#pragma once

// Account views of the local store: which account an operation works on (the
// given one unchanged, else the stored main account `ms_konto`), together
// with the store handle the caller holds under its lock; and the small text
// functions for addresses typed by people.
//
// Unlike the application API's rule, a given account is never trimmed or
// replaced: only an absent account means the main account.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/komposition/signatur_angaben.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/mail/sichten_mail.hpp"
#include "core/docs.hpp"
#include "core/model.hpp"
#include "store/pim/anreden.hpp"
#include "store/pim/pim_bestand.hpp"
#include "store/store.hpp"

namespace kelvo::app {

struct KontoSicht {
    std::string konto;
    store::Store& store;
};

// The account ids and the stored own addresses, trimmed and lower-cased
// (Unicode), those without "@" left out, sorted by bytes without repeats.
[[nodiscard]] AppResult<std::vector<std::string>> eigene_adressen_sammeln(store::Store& store);

// The main account: `ms_konto` as stored; absent or blank gives "".
[[nodiscard]] std::expected<KontoSicht, AppError> hauptkonto_sicht(store::Store& store);
// The given account unchanged, else the main account.
[[nodiscard]] std::expected<KontoSicht, AppError> konto_waehlen(
    store::Store& store, const std::optional<std::string>& konto);

// The main account for code without a store at hand: opens tarvex.db in the
// data directory on a connection of its own. The error is the display text.
[[nodiscard]] std::expected<std::optional<std::string>, std::string>
hauptkonto_aus_datenordner_lesen(const std::filesystem::path& datenordner);

[[nodiscard]] std::expected<bool, AppError> postfach_eingeklappt_lesen(store::Store& store);
[[nodiscard]] std::expected<void, AppError> postfach_eingeklappt_setzen(store::Store& store,
                                                                        bool ja);

// Operations of the main account.
[[nodiscard]] std::expected<void, AppError> ordner_favorit_hauptkonto_setzen(
    store::Store& store, std::string_view ordner, bool favorit);

// Operations of the given or the main account.
[[nodiscard]] std::expected<bool, AppError> gespeicherte_anrede_loeschen(
    store::Store& store, const std::optional<std::string>& konto, std::string_view adresse);
[[nodiscard]] std::expected<std::vector<std::string>, AppError> einschaetzungen_vorhanden_ermitteln(
    store::Store& store, const std::optional<std::string>& konto, std::string_view ordner);
[[nodiscard]] std::expected<std::vector<std::string>, AppError> entwuerfe_vorhanden_ermitteln(
    store::Store& store, const std::optional<std::string>& konto, std::string_view ordner);
[[nodiscard]] std::expected<store::PimBestand, AppError> bestand_zaehlen(
    store::Store& store, const std::optional<std::string>& konto, std::int64_t jetzt);
}  // namespace kelvo::app
