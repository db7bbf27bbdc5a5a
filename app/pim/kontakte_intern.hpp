#pragma once

// The provider steps for contacts that the runtime's entries
// (app/pim/pimaenderungen.hpp) wrap. Only app/ includes this header: every
// other caller goes through the entries, which take the core, raise the
// change stamp and answer the error as its text.

#include "app/pim/kontakte.hpp"

namespace kelvo::app {

// Answers the id the provider keeps the contact under.
[[nodiscard]] AppResult<std::string> kontakt_beim_anbieter_speichern(
    Kern& kern, std::optional<std::string_view> konto, const KontaktEingabe& eingabe);

// A contact the provider no longer knows counts as deleted there.
[[nodiscard]] AppResult<void> kontakt_beim_anbieter_loeschen(Kern& kern,
                                                             std::optional<std::string_view> konto,
                                                             std::string_view id);

// `nach` absent or blank: the standard address book. Answers the contact's
// id after the move.
[[nodiscard]] AppResult<std::string> kontakt_beim_anbieter_verschieben(
    Kern& kern, std::optional<std::string_view> konto, std::string_view id,
    std::optional<std::string_view> nach);

}  // namespace kelvo::app
