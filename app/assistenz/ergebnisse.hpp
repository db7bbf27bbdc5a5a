#pragma once

// What the mail assistant keeps per mail, on the store side: results bound
// to the mail's current text (a changed body makes them invisible), the
// pre-check that spares a model call, the user's exclusion list, and the
// clean-up of results whose mail is gone. The caller holds the lock of the
// connection it hands in (the reader for the commands).
//
// The three operations with `konto` take it trimmed when it is not blank,
// else the stored main account (empty when none: then no mail is found).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// The kind of the stored assessment.
inline constexpr std::string_view kArtEinschaetzung = "einschaetzung/2";
// The model name a skipped mail is stored under.
inline constexpr std::string_view kModellVorpruefung = "vorpruefung";

// meta `ki_gesperrt`, one entry a line, trimmed, empty lines dropped.
[[nodiscard]] AppResult<std::vector<std::string>> ki_gesperrt_lesen(store::Store& s);

// Stores the result with the stand of the mail's body as stored now; a
// missing mail stores nothing and is no error.
[[nodiscard]] AppResult<void> assistenz_ergebnis_speichern(
    store::Store& s, const std::optional<std::string>& konto, std::string_view id,
    std::string_view art, std::string_view inhalt, std::string_view modell, std::int64_t wann_ms);

// The stored `inhalt` of the mail's current stand, or none.
[[nodiscard]] AppResult<std::optional<std::string>> assistenz_ergebnis_lesen(
    store::Store& s, const std::optional<std::string>& konto, std::string_view id,
    std::string_view art);

// The reason to skip the mail without asking the model, or none (also for a
// missing mail).
[[nodiscard]] AppResult<std::optional<std::string>> mail_vorpruefen(
    store::Store& s, const std::optional<std::string>& konto, std::string_view id);

// Removes the results whose mail is no longer stored; answers how many.
[[nodiscard]] AppResult<std::int64_t> assistenz_ergebnisse_aufraeumen(store::Store& s);

}  // namespace kelvo::app
