#pragma once

// The main account: the meta key `ms_konto` read on the store connection it
// is given (the caller holds the reader or the core lock), an account given
// or the main one, and the stored accounts with the main account marked.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/sichten_konto.hpp"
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

// The sender's display name stored in the account's IMAP/SMTP or JMAP
// settings; none when blank, for other kinds, or when the record cannot be
// read (the account's own readers report that).
[[nodiscard]] AppResult<std::optional<std::string>> absendername_lesen(store::Store& store,
                                                                       std::string_view konto);

// The stored accounts, the main account marked `verbunden`.
[[nodiscard]] AppResult<std::vector<KontoDto>> konten_mit_hauptkonto_auflisten(store::Store& store);
[[nodiscard]] AppResult<std::vector<KontoDto>> konten_mit_hauptkonto_laden(store::Store& store);

}  // namespace kelvo::app
