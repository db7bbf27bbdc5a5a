#pragma once

// Small lookups of job processing and the co-worker's tool executor: the
// account a call works on, the time an action was recorded, a task that
// exists already, and the deletion of a note, task or contact at its
// provider after the user approved it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "core/gesperrt.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

// The named account unchanged, else the main account, else none.
[[nodiscard]] std::optional<std::string> zielkonto_oder_hauptkonto(
    const std::optional<std::string>& konto, store::Store& mail);
// The same over the shared connection, under its lock; a poisoned lock gives none.
[[nodiscard]] std::optional<std::string> zielkonto_oder_hauptkonto_geteilt(
    const std::optional<std::string>& konto, core::Gesperrt<store::Store>& mail);

// The first task of the account from the same mail (when one is given) or
// with the same title up to ASCII case and surrounding spaces.
[[nodiscard]] Ergebnis<std::optional<std::string>> aufgabe_doppelt_finden(store::Store& mail,
                                                                          std::string_view konto,
                                                                          std::string_view quelle,
                                                                          std::string_view titel);

}  // namespace kelvo::mitarbeiter
