#pragma once

// The local, read-only views of folders and accounts: an account's folder
// list with local counts, favourites and the user's order; the mailboxes'
// notification switches; and what disconnecting would lose. Each reads the store
// connection it is given (the caller holds the reader or the core lock); a
// store failure ends the view, which is never returned in part.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "app/laufzeit/sichten_ordner.hpp"
#include "app/mail/sichten_mail.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// Folders in the user's order: by position, folders without one last; among
// equals the special folders first (Posteingang, Entwürfe, Gesendet, Archiv,
// Papierkorb, then Spam, each the first folder of its role, under that
// name), then the stored order. Ids stay as stored.
// The names the folder list gives an account's folders, by id: the first folder of each
// special role under its German name (Posteingang, Entwürfe, …), every other one under the
// server's. Search hits name their folder the same way.
[[nodiscard]] std::unordered_map<std::string, std::string> ordner_anzeigenamen(
    std::vector<core::Folder> ordner);
[[nodiscard]] AppResult<std::vector<OrdnerDto>> konto_ordner_auflisten(std::string_view konto,
                                                                       store::Store& store);
[[nodiscard]] AppResult<std::vector<OrdnerDto>> konto_ordner_laden(std::string_view konto,
                                                                   store::Store& store);
[[nodiscard]] AppResult<std::vector<OrdnerDto>> hauptkonto_ordner_laden(store::Store& store);

// `an` is false exactly when the account setting `meldungen_an` is "0".
[[nodiscard]] AppResult<std::vector<MeldungPostfachDto>> meldungen_postfaecher_lesen(
    store::Store& store);

// One row per account with notes or tasks; the provider flags come from the
// account's provider (false when it is not connected).
[[nodiscard]] AppResult<std::vector<TrennVerlustDto>> trennverlust_auflisten(Kern& kern);

}  // namespace kelvo::app
