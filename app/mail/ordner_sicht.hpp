#pragma once

// The local, read-only views of folders and accounts: an account's folder
// list with local counts, favourites and the user's order; the stored
// accounts with the main account marked; the mailboxes' notification
// switches; and what disconnecting would lose. Each reads the store
// connection it is given (the caller holds the reader or the core lock); a
// store failure ends the view, which is never returned in part.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/appfehler.hpp"
#include "app/kern.hpp"
#include "app/konten/sichten_konto.hpp"
#include "app/mail/sichten_mail.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// The main account of the meta key `ms_konto`: the empty text when the key is
// missing or its value is blank, else the value unchanged.
[[nodiscard]] AppResult<std::string> hauptkonto_oder_leer(store::Store& store);
// The same as an optional text: none for missing or blank.
[[nodiscard]] AppResult<std::optional<std::string>> hauptkonto_text(store::Store& store);
// The given account unchanged (not trimmed); without one, `hauptkonto_oder_leer`.
[[nodiscard]] AppResult<std::string> konto_oder_hauptkonto(store::Store& store,
                                                           std::optional<std::string_view> konto);

// The given account trimmed when it is not blank; else `hauptkonto_oder_leer`.
[[nodiscard]] AppResult<std::string> konto_getrimmt_oder_hauptkonto(
    store::Store& store, const std::optional<std::string>& konto);

// Folders in the user's order: by position, folders without one last, the
// stored order kept among equals.
[[nodiscard]] AppResult<std::vector<OrdnerDto>> konto_ordner_auflisten(std::string_view konto,
                                                                       store::Store& store);
[[nodiscard]] AppResult<std::vector<OrdnerDto>> konto_ordner_laden(std::string_view konto,
                                                                   store::Store& store);
[[nodiscard]] AppResult<std::vector<OrdnerDto>> hauptkonto_ordner_laden(store::Store& store);

[[nodiscard]] AppResult<std::vector<KontoDto>> konten_mit_hauptkonto_auflisten(store::Store& store);
[[nodiscard]] AppResult<std::vector<KontoDto>> konten_mit_hauptkonto_laden(store::Store& store);

// `an` is false exactly when the account setting `meldungen_an` is "0".
[[nodiscard]] AppResult<std::vector<MeldungPostfachDto>> meldungen_postfaecher_lesen(
    store::Store& store);

// One row per account with notes or tasks; the provider flags come from the
// account's provider (false when it is not connected).
[[nodiscard]] AppResult<std::vector<TrennVerlustDto>> trennverlust_auflisten(Kern& kern);

}  // namespace kelvo::app
