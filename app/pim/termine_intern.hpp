#pragma once

// The provider steps for events and invitation answers that the runtime's entries
// (app/pim/pimaenderungen.hpp) wrap. Only app/ includes this header: every
// other caller goes through the entries, which take the core, raise the
// change stamp and answer the error as its text.

#include "app/pim/termine.hpp"

namespace kelvo::app {

// Answers the id the provider keeps the event under.
[[nodiscard]] AppResult<std::string> termin_beim_anbieter_speichern(
    Kern& kern, std::optional<std::string_view> konto, const TerminEingabe& eingabe);

// An event the provider no longer knows counts as deleted there.
[[nodiscard]] AppResult<void> termin_beim_anbieter_loeschen(Kern& kern, std::string_view id,
                                                            std::optional<std::string_view> konto);

// Sends the reply and records it on the stored request mail.
[[nodiscard]] AppResult<void> einladung_beim_anbieter_beantworten(
    Kern& kern, std::optional<std::string_view> konto, std::string_view id,
    core::Einladungsantwort antwort, std::optional<std::string_view> kommentar, bool senden);

}  // namespace kelvo::app
