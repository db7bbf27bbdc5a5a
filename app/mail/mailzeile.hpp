#pragma once

// The view forms of a stored message: its occasion (`anlass_dto_bauen`) and
// its list row (`mailzeile_bauen`), with the helpers for the preview and the
// sender's initials.

#include <cstddef>
#include <string>
#include <string_view>

#include "app/mail/sichten_mail.hpp"
#include "core/model.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/seiten.hpp"

namespace kelvo::app {

// The view form of an occasion; decides the reply text and whether the
// message can still be answered with accept, tentative or decline.
[[nodiscard]] AnlassDto anlass_dto_bauen(const core::Anlass& anlass);

// The answered state as the lists show it: "", "geantwortet", "allen" or
// "weitergeleitet".
[[nodiscard]] std::string_view antwort_wort(core::Antwortstatus antwort);

// White space runs collapsed to one blank; longer than `max` characters: the
// first `max`, cut back to the last blank when that lies past the middle,
// then " …".
[[nodiscard]] std::string vorschau_kuerzen(std::string_view text, std::size_t max);

// The first letter or digit of each of the first two words, upper-cased;
// "?" when there is none.
[[nodiscard]] std::string initialen_bilden(std::string_view label);

// The list row of a stored message (list form or full).
[[nodiscard]] MailZeileDto mailzeile_bauen(store::MessageRow row);

// Appends the JSON of that row straight from a page's row as it is read (`text`: the text
// body's start), byte for byte what core::json::write of mailzeile_bauen writes.
void mailzeile_schreiben(std::string& aus, const store::Listenansicht& zeile,
                         std::string_view text);
// A row's JSON is some 600 bytes: a piece's text reserved at this a row grows once or twice, not
// at every row.
inline constexpr std::size_t mailzeile_bytes_etwa = 640;

}  // namespace kelvo::app
