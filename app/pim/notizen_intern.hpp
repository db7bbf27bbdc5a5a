#pragma once

// The provider steps for notes that the runtime's entries
// (app/pim/pimaenderungen.hpp) wrap. Only app/ includes this header: every
// other caller goes through the entries, which take the core, raise the
// change stamp and answer the error as its text.

#include "app/pim/notizen.hpp"

namespace kelvo::app {

// `id` absent or blank: a new note; `nur_lokal` keeps a new note on this
// computer. `zeit`: now in Unix milliseconds. Answers the id the note is
// stored under. A save never changes the note's folder.
[[nodiscard]] AppResult<std::string> notiz_beim_anbieter_speichern(
    Kern& kern, std::optional<std::string_view> konto, std::optional<std::string_view> id,
    std::string_view titel, std::string_view text, std::string_view html, std::int64_t zeit,
    bool nur_lokal);

// Answers the note's id after the move.
[[nodiscard]] AppResult<std::string> notiz_beim_anbieter_verschieben(
    Kern& kern, std::optional<std::string_view> konto, std::string_view id, std::string_view ziel);

// `weg`: exactly one local row went; `hinweis`: the provider no longer knew
// the note.
[[nodiscard]] AppResult<NotizLoeschenDto> notiz_beim_anbieter_loeschen(
    Kern& kern, std::optional<std::string_view> konto, std::string_view id);

}  // namespace kelvo::app
