#pragma once

// Notes. A note lives at the account's provider under the provider's id, or
// only on this computer under a local id ("n…-…") when it was saved as local
// only or while the account had no provider that keeps notes; that id is
// never handed to a provider.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/pim/sichten_pim.hpp"
#include "core/model.hpp"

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

[[nodiscard]] NotizDto notiz_dto_bauen(core::Note notiz);

}  // namespace kelvo::app
