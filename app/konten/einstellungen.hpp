#pragma once

// The application's small switches in tarvex.db: global ones in `meta`,
// per-account ones in `account_settings`. Each reader and writer is one
// store call on the connection it is given (the commands hold the reader);
// the read rules are exact and case-sensitive.

#include <cstdint>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// `klick_liest`: on unless the text is exactly "0".
[[nodiscard]] AppResult<bool> klick_liest_lesen(store::Store& store);
[[nodiscard]] AppResult<void> klick_liest_schreiben(store::Store& store, bool an);

// `telefon_waehlt`: on only when the text is exactly "1".
[[nodiscard]] AppResult<bool> telefon_waehlt_lesen(store::Store& store);
[[nodiscard]] AppResult<void> telefon_waehlt_schreiben(store::Store& store, bool an);

// The global `meldungen_an`: on unless the text is exactly "0".
[[nodiscard]] AppResult<bool> meldungen_global_lesen(store::Store& store);
[[nodiscard]] AppResult<void> meldungen_global_schreiben(store::Store& store, bool an);
// Whether new mail of the account is announced: the global switch "0" wins, else the
// account's own value ("0" is off, anything else or nothing on).
[[nodiscard]] AppResult<bool> meldungen_an_fuer_konto(store::Store& store, std::string_view konto);
// One account's `meldungen_an`; an id that names no account fails with the
// store's foreign-key text.
[[nodiscard]] AppResult<void> meldungen_an_schreiben(store::Store& store, std::string_view konto,
                                                     bool an);

// The main account's retention in days (0: keep all; missing or no number: 0).
[[nodiscard]] AppResult<std::uint32_t> aufbewahrung_lesen(store::Store& store);
// Stores the days for the main account and the shared mailboxes it owns.
[[nodiscard]] AppResult<void> aufbewahrung_hauptkonto_setzen(store::Store& store,
                                                             std::uint32_t tage);

}  // namespace kelvo::app
